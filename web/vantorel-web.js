// The page around the game: the loading view, the canvas and its scaling, the fullscreen button,
// touch input, waits, cursors, sound effects through Web Audio, MIDI music through the
// FluidSynth synthesiser in an audio worklet, drawing in display frames, offline play, and the
// line shown once the game has ended. The game's web backend calls Module.web.
'use strict';

(function () {
  var WIDTH = 640, HEIGHT = 480;
  var canvas = document.getElementById('canvas');
  var status = document.getElementById('status');

  var VERSION = document.documentElement.getAttribute('data-version') || '';
  // A file of this build: the version in the address lets hosts and browsers keep it for good.
  function asset(name) { return VERSION ? name + '?v=' + VERSION : name; }

  // ------------------------------------------------------------------------------------------
  // The view: the whole picture, as large as it fits, centred on black. When 1x fits, the
  // largest whole factor (crisp pixels); below that, scaled down smoothly so text stays legible.

  var view = { scale: 1 };

  function fit() {
    var fits = Math.min(window.innerWidth / WIDTH, window.innerHeight / HEIGHT);
    var scale = fits >= 1 ? Math.floor(fits) : fits;
    if (!(scale > 0)) return;
    view.scale = scale;
    canvas.style.width = WIDTH * scale + 'px';
    canvas.style.height = HEIGHT * scale + 'px';
    canvas.classList.toggle('smooth', scale < 1);
  }
  window.addEventListener('resize', fit);
  window.addEventListener('orientationchange', fit);
  if (window.visualViewport) window.visualViewport.addEventListener('resize', fit);
  fit();

  var fullscreenButton = document.getElementById('fullscreen');
  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (document.fullscreenEnabled) document.documentElement.requestFullscreen().catch(function () {});
  }
  // Only where the browser allows it (not on every phone, not inside a frame that forbids it).
  fullscreenButton.hidden = !document.fullscreenEnabled;
  document.addEventListener('fullscreenchange', function () {
    var label = document.fullscreenElement ? 'Leave fullscreen' : 'Fullscreen';
    fullscreenButton.setAttribute('aria-label', label);
    fullscreenButton.title = label;
  });
  fullscreenButton.addEventListener('click', function (e) {
    e.stopPropagation();
    toggleFullscreen();
    this.blur();
  });
  // Alt+Enter, as on the desktop: the fullscreen switch, never a key for the game.
  window.addEventListener('keydown', function (e) {
    if (!e.altKey || (e.code !== 'Enter' && e.code !== 'NumpadEnter')) return;
    e.preventDefault();
    e.stopPropagation();
    if (!e.repeat) toggleFullscreen();
  }, true);
  canvas.addEventListener('contextmenu', function (e) { e.preventDefault(); });

  // ------------------------------------------------------------------------------------------
  // Touch: gestures become the mouse events the game already knows, on the canvas. A tap is a
  // left click where the finger lifts; a long press, or a tap with two fingers, is the right
  // click that spins. The menu row is a thin strip on a phone, so a touch in the black above
  // the picture or in its top MENU_TOUCH_CSS pixels counts as the menu row (nothing below it
  // up to the message window answers a click); while the menu bar is not up, a tap there only
  // brings it up, as the pointer moving there does, so the player sees the items first.

  var LONG_PRESS_MS = 500, TAP_SLOP_CSS = 16, MENU_ROWS = 16, MENU_TOUCH_CSS = 28;
  var MENU_TOUCH_ROWS_MAX = 24;  // the message window starts at row 24
  var touch = null;  // the gesture in progress: { x, y, startX, startY, timer, fingers, done, moved }

  // A touch point in page coordinates for the canvas, or null outside the picture.
  function touchPoint(t) {
    var r = canvas.getBoundingClientRect();
    if (r.width <= 0 || r.height <= 0) return null;
    var x = t.clientX, y = t.clientY;
    if (x < r.left || x >= r.right) return null;
    var rowCss = r.height / HEIGHT;
    var menuCss = Math.min(Math.max(MENU_ROWS * rowCss, MENU_TOUCH_CSS), MENU_TOUCH_ROWS_MAX * rowCss);
    if (y < r.top + menuCss) {
      // Into the menu row, at the middle of its last row when the touch lies lower.
      y = Math.min(Math.max(y, r.top), r.top + (MENU_ROWS - 0.5) * rowCss);
    } else if (y >= r.bottom) {
      return null;
    }
    return { x: x, y: y, menu: y < r.top + MENU_ROWS * rowCss };
  }

  function sendMouse(type, p, button) {
    var buttons = type === 'mouseup' || type === 'mousemove' ? 0 : button === 2 ? 2 : 1;
    canvas.dispatchEvent(new MouseEvent(type, { clientX: p.x, clientY: p.y, button: button || 0,
                                                buttons: buttons, bubbles: true, cancelable: true }));
  }
  function sendClick(p, button) {
    sendMouse('mousedown', p, button);
    sendMouse('mouseup', p, button);
  }

  // 1 when a tap at the point should only bring up the menu bar (the game knows whether it is up).
  function tapOnlyShowsMenu(p) {
    var m = web.module;
    return p.menu && m && m._web_menu_bar_would_show &&
        m._web_menu_bar_would_show(Math.floor((p.y - canvas.getBoundingClientRect().top) / view.scale)) === 1;
  }

  function onTouchStart(e) {
    if (!gameTouch(e)) return;
    e.preventDefault();
    if (touch) {
      // A second finger: the gesture becomes a two-finger tap, unless it already acted.
      touch.fingers = Math.max(touch.fingers, e.touches.length);
      clearTimeout(touch.timer);
      return;
    }
    var p = touchPoint(e.changedTouches[0]);
    if (!p) return;
    touch = { p: p, startX: p.x, startY: p.y, fingers: e.touches.length, done: false, moved: false,
              onlyMenu: tapOnlyShowsMenu(p), timer: 0 };
    sendMouse('mousemove', p);
    var gesture = touch;
    touch.timer = setTimeout(function () {
      if (touch !== gesture || gesture.moved || gesture.fingers > 1) return;
      gesture.done = true;
      sendClick(gesture.p, 2);
    }, LONG_PRESS_MS);
  }

  function onTouchMove(e) {
    if (!touch) return;
    e.preventDefault();
    var p = touchPoint(e.touches[0] || e.changedTouches[0]);
    if (!p) return;
    if (Math.abs(p.x - touch.startX) > TAP_SLOP_CSS || Math.abs(p.y - touch.startY) > TAP_SLOP_CSS) {
      touch.moved = true;
      clearTimeout(touch.timer);
    }
    touch.p = p;
    sendMouse('mousemove', p);
  }

  function onTouchEnd(e) {
    if (!touch) return;
    e.preventDefault();
    if (e.touches.length > 0 && e.type === 'touchend') return;  // wait for the last finger
    var gesture = touch;
    touch = null;
    clearTimeout(gesture.timer);
    if (e.type === 'touchcancel' || gesture.done || gesture.moved) return;
    if (gesture.fingers > 1) sendClick(gesture.p, 2);
    else if (!gesture.onlyMenu) sendClick(gesture.p, 0);
  }

  // Touches on the picture and on the black around it belong to the game; the page's own
  // controls (the Fullscreen button, links) keep theirs.
  function gameTouch(e) {
    var t = e.target;
    return !(t && t.closest && t.closest('button, a'));
  }

  document.addEventListener('touchstart', onTouchStart, { passive: false });
  document.addEventListener('touchmove', onTouchMove, { passive: false });
  document.addEventListener('touchend', onTouchEnd, { passive: false });
  document.addEventListener('touchcancel', onTouchEnd, { passive: false });

  // ------------------------------------------------------------------------------------------
  // Waits: the game sleeps here; input and music notices end a wait early. A short wait ends
  // in the first display frame after its time, where the picture is drawn too: the marquee's
  // steps then cost one wake-up a frame, not one each, and the game's clock keeps its pace
  // (it takes the steps that fell due together). A timer ends it should no frame come (a
  // hidden page has none).

  var SHORT_WAIT_MS = 34;  // two display frames
  var waiting = null;   // { resolve, timer, due } of the wait in progress
  var leaving = false;  // the page is going away: the game is not resumed any more

  function wait(ms) {
    return new Promise(function (resolve) {
      if (leaving) return;  // never resumed: the page is going
      ms = Math.max(0, ms);
      var entry = { resolve: resolve, timer: 0, due: 0 };
      if (ms <= SHORT_WAIT_MS && !document.hidden) {
        entry.due = performance.now() + ms;
        waiting = entry;
        requestFrame();
        watchFrames();
      } else {
        entry.timer = setTimeout(function () { finish(entry); }, ms);
        waiting = entry;
      }
    });
  }
  // One timer, not one a wait, ends a short wait that no frame ended FRAMELESS_MS after its
  // time (the browser stopped its frames); a page that is hidden has none, and ends it at once.
  var FRAMELESS_MS = 250, watching = false;
  document.addEventListener('visibilitychange', function () {
    if (document.hidden && waiting && waiting.due) finish(waiting);
  });
  function watchFrames() {
    if (watching) return;
    watching = true;
    setTimeout(function () {
      watching = false;
      var entry = waiting;
      if (!entry || !entry.due) return;
      if (performance.now() >= entry.due + FRAMELESS_MS) finish(entry);
      else watchFrames();
    }, FRAMELESS_MS);
  }
  function finish(entry) {
    if (waiting !== entry || leaving) return;
    waiting = null;
    clearTimeout(entry.timer);
    web.resumes++;
    entry.resolve();
  }
  // Called inside event handlers: the game resumes after the handler has returned.
  function wake() {
    var entry = waiting;
    if (entry) Promise.resolve().then(function () { finish(entry); });
  }

  // ------------------------------------------------------------------------------------------
  // Gamepads: the browser tells of the first one (plugged in, or held since before the page
  // and its button pressed); until then the game's polls need not ask it.

  window.addEventListener('gamepadconnected', function () { web.padsSeen = true; });

  // ------------------------------------------------------------------------------------------
  // Cursors: a PNG made from the planes, shown as the canvas's CSS cursor.

  var cursors = {};
  function makeCursor(handle, rgba, width, height, hotX, hotY) {
    var c = document.createElement('canvas');
    c.width = width;
    c.height = height;
    c.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(rgba.buffer), width, height), 0, 0);
    cursors[handle] = 'url(' + c.toDataURL('image/png') + ') ' + hotX + ' ' + hotY + ', default';
  }
  function showCursor(handle) {
    canvas.style.cursor = handle && cursors[handle] ? cursors[handle] : 'none';
  }

  // ------------------------------------------------------------------------------------------
  // Audio: one context, started by the first key or click (browsers allow no sound before).

  var audio = { context: null, effect: null, decoded: new Map(), effects: 0, analyser: null };

  function startAudio() {
    if (!audio.context) {
      var Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return;
      audio.context = new Context();
      music.startSynth();
    }
    if (audio.context.state !== 'running') audio.context.resume().catch(function () {});
  }
  window.addEventListener('keydown', startAudio, true);
  window.addEventListener('mousedown', startAudio, true);
  window.addEventListener('touchend', startAudio, true);

  // A WAV file image (PCM of 8, 16, 24 or 32 bits, or 32-bit float) as an AudioBuffer.
  function decodeWav(bytes) {
    var view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    function tag(at) { return String.fromCharCode(bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]); }
    if (bytes.length < 12 || tag(0) !== 'RIFF' || tag(8) !== 'WAVE') return null;
    var format = null, data = null;
    for (var at = 12; at + 8 <= bytes.length;) {
      var size = view.getUint32(at + 4, true), body = at + 8;
      if (body + size > bytes.length) size = bytes.length - body;
      if (tag(at) === 'fmt ' && size >= 16) {
        format = { code: view.getUint16(body, true), channels: view.getUint16(body + 2, true),
                   rate: view.getUint32(body + 4, true), bits: view.getUint16(body + 14, true) };
      } else if (tag(at) === 'data') {
        data = { at: body, size: size };
      }
      at = body + size + (size & 1);
    }
    if (!format || !data || format.channels < 1 || format.channels > 8 || format.rate < 3000 ||
        format.rate > 384000) return null;
    var width = format.bits / 8;
    var pcm = format.code === 1 || format.code === 0xFFFE;
    if (!(pcm && [1, 2, 3, 4].indexOf(width) >= 0) && !(format.code === 3 && width === 4)) return null;
    var frames = Math.floor(data.size / (width * format.channels));
    if (frames < 1) return null;
    var buffer = audio.context.createBuffer(format.channels, frames, format.rate);
    for (var ch = 0; ch < format.channels; ch++) {
      var out = buffer.getChannelData(ch);
      for (var i = 0; i < frames; i++) {
        var p = data.at + (i * format.channels + ch) * width;
        var v;
        if (format.code === 3) v = view.getFloat32(p, true);
        else if (width === 1) v = (bytes[p] - 128) / 128;
        else if (width === 2) v = view.getInt16(p, true) / 32768;
        else if (width === 3) v = ((bytes[p] | bytes[p + 1] << 8 | bytes[p + 2] << 16) << 8 >> 8) / 8388608;
        else v = view.getInt32(p, true) / 2147483648;
        out[i] = v;
      }
    }
    return buffer;
  }

  // One channel: a new effect replaces the one playing. Before audio has started, an effect
  // is dropped, as a busy device drops it.
  function playSound(bytes, key) {
    if (!audio.context || audio.context.state !== 'running') return false;
    var buffer = audio.decoded.get(key);
    if (buffer === undefined) {
      buffer = decodeWav(bytes);
      audio.decoded.set(key, buffer);
    }
    if (!buffer) return false;
    stopSound();
    var source = audio.context.createBufferSource();
    source.buffer = buffer;
    source.connect(audio.context.destination);
    source.onended = function () { if (audio.effect === source) audio.effect = null; };
    source.start();
    audio.effect = source;
    audio.effects++;
    return true;
  }
  function stopSound() {
    if (!audio.effect) return;
    try { audio.effect.stop(); } catch (e) { /* already ended */ }
    audio.effect = null;
  }

  // ------------------------------------------------------------------------------------------
  // Music: FluidSynth's player with the General MIDI soundfont, on the audio rendering thread
  // (music-worklet.js). The backend keeps the devices; here is the one piece the synthesiser
  // holds, and what it should be doing. The soundfont is fetched once the title is up, so the
  // first picture does not wait for it; a piece asked for before it is there starts with it.

  var music = {
    pieces: new Map(),   // device id -> the standard MIDI file's bytes
    started: false,      // the synthesiser's modules are on their way
    node: null,          // the synthesiser's AudioWorkletNode
    ready: false,        // the soundfont is loaded in the synthesiser
    failed: false,
    held: 0,             // the device whose piece the player holds
    wanted: { id: 0, playing: false, fresh: false, fromMs: 0, generation: -1 },
    playing: false,      // the player was started and has not ended
    generation: -1,      // of the piece the player plays
    finished: -1,        // generation of a piece that played to its end, not yet reported
    soundfont: null,     // promise of the soundfont's bytes, once fetched
    asked: [],           // answers awaited from the synthesiser (positions)
  };

  music.available = function () {
    return !music.failed && typeof AudioWorkletNode !== 'undefined';
  };
  music.load = function (id, bytes) { music.pieces.set(id, bytes); return true; };
  music.free = function (id) { music.pieces.delete(id); if (music.wanted.id === id) music.wanted.id = 0; };
  music.start = function (id, fromMs, generation) {
    music.wanted = { id: id, playing: true, fresh: true, fromMs: fromMs, generation: generation };
    music.apply();
  };
  music.resume = function (id, generation) {
    music.wanted = { id: id, playing: true, fresh: music.held !== id, fromMs: 0, generation: generation };
    music.apply();
  };
  music.pause = function () { music.wanted.playing = false; music.apply(); };
  music.halt = function () {
    music.wanted = { id: 0, playing: false, fresh: false, fromMs: 0, generation: -1 };
    music.apply();
  };
  music.takeFinished = function () { var g = music.finished; music.finished = -1; return g; };

  // Brings the synthesiser to the wanted state (once it is ready; until then, nothing plays).
  music.apply = function () {
    if (!music.ready) return;
    var w = music.wanted, port = music.node.port;
    if (!w.playing || !music.pieces.has(w.id)) {
      if (music.playing) port.postMessage({ op: 'pause' });
      music.playing = false;
      return;
    }
    if (w.fresh || music.held !== w.id) {
      var bytes = music.pieces.get(w.id), piece = bytes.buffer.slice(0);
      port.postMessage({ op: 'start', piece: piece, ticks: music.ticksAt(bytes, w.fromMs),
                         generation: w.generation }, [piece]);
      music.held = w.id;
      w.fresh = false;
    } else if (!music.playing) {
      port.postMessage({ op: 'resume', generation: w.generation });
    }
    music.playing = true;
    music.generation = w.generation;
  };

  // A position in milliseconds as player ticks, at the piece's division and 120 beats a minute
  // (the standard's tempo until the piece sets one).
  music.ticksAt = function (bytes, ms) {
    var division = bytes[12] << 8 | bytes[13];
    if (division & 0x8000 || ms <= 0) return 0;
    return Math.floor(ms * division * 2 / 1000);
  };

  // The player's position, { tick, total } (for the page's tests), and a jump to a tick.
  music.position = function () {
    return new Promise(function (resolve) {
      music.asked.push(resolve);
      music.node.port.postMessage({ op: 'position' });
    });
  };
  music.seek = function (ticks) { music.node.port.postMessage({ op: 'seek', ticks: ticks }); };

  music.heard = function (m) {
    if (m.ready) {
      music.ready = true;
      music.apply();
    } else if (m.failed) {
      console.warn('no music:', m.failed);
      music.failed = true;
    } else if (m.error) {
      console.warn('music:', m.error);
      music.playing = false;
    } else if (m.position) {
      var resolve = music.asked.shift();
      if (resolve) resolve(m.position);
    } else if (m.ended !== undefined && m.ended === music.generation && music.playing) {
      // The player ended the piece by itself: report it to the game (it plays it again).
      music.playing = false;
      music.wanted.playing = false;
      music.finished = m.ended;
      wake();
    }
  };

  // The synthesiser's modules go into the context's worklet; the soundfont follows when both
  // are there.
  music.startSynth = function () {
    if (music.started || !music.available()) return;
    music.started = true;
    var context = audio.context;
    ['libfluidsynth.js', 'js-synthesizer.worklet.js', 'music-worklet.js'].reduce(function (done, file) {
      return done.then(function () { return context.audioWorklet.addModule(asset(file)); });
    }, Promise.resolve()).then(function () {
      var node = new AudioWorkletNode(context, 'vantorel-music', {
        numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2] });
      node.port.onmessage = function (e) { music.heard(e.data); };
      audio.analyser = context.createAnalyser();
      audio.analyser.fftSize = 32768;
      node.connect(audio.analyser);
      audio.analyser.connect(context.destination);
      music.node = node;
      return new Promise(function (resolve) { whenTitleShown(resolve); });
    }).then(function () {
      music.fetchSoundfont();
      return music.soundfont;
    }).then(function (bytes) {
      music.node.port.postMessage({ soundfont: bytes }, [bytes]);
    }).catch(function (e) {
      console.warn('no music:', e);
      music.failed = true;
    });
  };

  music.fetchSoundfont = function () {
    if (music.soundfont || !music.available()) return;
    music.soundfontAskedAt = performance.now();
    music.soundfont = fetch(asset('TimGM6mb-subset.sf2')).then(function (r) {
      if (!r.ok) throw new Error('soundfont: ' + r.status);
      return r.arrayBuffer();
    });
    music.soundfont.catch(function () { music.failed = true; });
  };

  // The loudest sample of the music in the last 0.7 s (for the page's tests): the analyser
  // copies what passed it when asked, and costs nothing otherwise.
  function musicLevel() {
    if (!audio.analyser) return 0;
    if (!audio.samples) audio.samples = new Float32Array(audio.analyser.fftSize);
    audio.analyser.getFloatTimeDomainData(audio.samples);
    var peak = 0;
    for (var i = 0; i < audio.samples.length; i++) peak = Math.max(peak, Math.abs(audio.samples[i]));
    return peak;
  }
  Object.defineProperty(audio, 'musicPeak', { get: musicLevel });
  Object.defineProperty(audio, 'peak', {  // the loudest so far
    get: function () { audio.loudest = Math.max(audio.loudest || 0, musicLevel()); return audio.loudest; },
  });

  // ------------------------------------------------------------------------------------------
  // Drawing: the backend asks for a display frame when the window's picture changed; in the
  // frame it converts the rectangle that changed to RGBA in the game's memory, and the page
  // puts that on the canvas. Where the browser lets a worker draw (frames.js), the canvas is
  // the worker's: the page copies the pixels into a buffer that goes to the worker and comes
  // back with the next frame (one or two buffers in all, none made while drawing after that).
  // Otherwise the page puts them itself, straight from the game's memory.

  var picture = { requested: false, draw: false, idle: false, whenIdle: [] };
  // The frames' worker: ready once it told what it can; drawing once it holds the canvas;
  // going while it sends frames; free: the buffers back from it; reads: answers awaited.
  var display = { worker: null, ready: false, drawing: false, going: false, free: [], reads: [] };
  var context2d = null;  // the page's own context, without a worker that draws

  function putPixels(heap, pointer, x, y, w, h) {
    var size = w * h * 4;
    web.pixelsPut += w * h;
    if (display.drawing) {
      // The rectangle goes in the buffer's last four words, after the room for every pixel.
      var pixels = display.free.pop() || new ArrayBuffer(WIDTH * HEIGHT * 4 + 16);
      new Uint8Array(pixels, 0, size).set(new Uint8Array(heap, pointer, size));
      var where = new Int32Array(pixels, WIDTH * HEIGHT * 4, 4);
      where[0] = x;
      where[1] = y;
      where[2] = w;
      where[3] = h;
      display.worker.postMessage(pixels, [pixels]);
      return;
    }
    if (!context2d) context2d = canvas.getContext('2d', { alpha: false, desynchronized: true });
    context2d.putImageData(new ImageData(new Uint8ClampedArray(heap, pointer, size), w, h), x, y);
  }

  // The canvas's pixels (x, y, w, h) as RGBA, as drawn (for the page's tests).
  function readPixels(x, y, w, h) {
    if (!display.drawing) {
      if (!context2d) context2d = canvas.getContext('2d', { alpha: false, desynchronized: true });
      return Promise.resolve(context2d.getImageData(x, y, w, h).data);
    }
    return new Promise(function (resolve) {
      display.reads.push(resolve);
      display.worker.postMessage({ read: [x, y, w, h] });
    });
  }

  // The display's frames come from the worker where the browser has frames there: the page's
  // own would run its whole frame work on the main thread sixty times a second. It sends them
  // from a 'go' until a 'stop', which a frame that nobody asked for sends.
  function heard(e) {
    var m = e.data;
    if (m === 0) {
      frame();
    } else if (m instanceof ArrayBuffer) {
      display.free.push(m);
      frame();
    } else if (m.pixels) {
      display.reads.shift()(new Uint8ClampedArray(m.pixels));
    } else if (m.frames) {
      display.ready = true;
      if (m.canvas && canvas.transferControlToOffscreen && !context2d) {
        var offscreen = canvas.transferControlToOffscreen();
        display.worker.postMessage({ canvas: offscreen }, [offscreen]);
        display.drawing = true;
      }
      if (picture.requested) go();
    } else {
      display.worker.terminate();
      display.worker = null;
      if (picture.requested) requestAnimationFrame(frame);
    }
  }
  try {
    display.worker = new Worker(asset('frames.js'));
    display.worker.onmessage = heard;
  } catch (e) {
    display.worker = null;
  }
  function go() {
    display.going = true;
    display.worker.postMessage('go');
  }

  function requestFrame() {
    if (picture.requested) return;
    picture.requested = true;
    if (!display.worker) requestAnimationFrame(frame);
    else if (display.ready && !display.going) go();
  }
  // A display frame: the picture as the game left it, then the end of a short wait that is due.
  function frame() {
    if (!picture.requested) {
      if (display.going) {
        display.going = false;
        display.worker.postMessage('stop');
      }
      return;
    }
    picture.requested = false;
    if (!web.module || web.exited) return;
    if (picture.draw) {
      picture.draw = false;
      if (web.module._web_draw_frame() > 0) web.frames++;
      if (picture.idle && picture.whenIdle.length) afterIdle();
    }
    var entry = waiting;
    if (entry && entry.due) {
      if (performance.now() >= entry.due) finish(entry);
      else requestFrame();
    }
  }
  function drawInFrame() {
    picture.draw = true;
    requestFrame();
  }

  // The game waits for input for the first time: the title is up. What waited for that runs
  // once it is on the canvas.
  function gameIdle() {
    if (picture.idle) return;
    picture.idle = true;
    if (!picture.draw) afterIdle();
  }
  function afterIdle() {
    if (!web.titleShownAt) web.titleShownAt = performance.now();
    var callbacks = picture.whenIdle;
    picture.whenIdle = [];
    callbacks.forEach(function (fn) { fn(); });
  }
  function whenTitleShown(fn) {
    if (picture.idle && !picture.draw) fn();
    else picture.whenIdle.push(fn);
  }
  whenTitleShown(function () { music.fetchSoundfont(); });

  // ------------------------------------------------------------------------------------------
  // The game's module

  var web = {
    putPixels: putPixels,
    readPixels: readPixels,
    requestFrame: drawInFrame,
    gameIdle: gameIdle,
    whenTitleShown: whenTitleShown,
    titleShownAt: 0,  // page time at which the game first waited with its picture drawn
    padsSeen: false,  // the browser has told of a gamepad
    frames: 0,       // display frames that changed the canvas
    resumes: 0,      // waits ended: the times the game was resumed
    pixelsPut: 0,    // pixels they put
    // The canvas's size on the page (fractional when the picture is scaled down).
    cssWidth: function () { return canvas.getBoundingClientRect().width; },
    cssHeight: function () { return canvas.getBoundingClientRect().height; },
    asset: asset,
    wait: wait,
    wake: wake,
    get leaving() { return leaving; },
    makeCursor: makeCursor,
    showCursor: showCursor,
    forgetCursor: function (handle) { delete cursors[handle]; },
    playSound: playSound,
    stopSound: stopSound,
    music: music,
    audio: audio,
    exited: false,
    module: null,
  };
  window.vantorelWeb = web;

  function showEnd(text) {
    canvas.style.display = 'none';
    loading.hidden = true;
    fullscreenButton.hidden = true;
    status.style.display = 'block';
    status.firstChild.nodeValue = text;
  }

  // The page goes away: the game saves as when its window is destroyed, and the store keeps it.
  window.addEventListener('pagehide', function () {
    if (leaving) return;
    leaving = true;
    var m = web.module;
    if (!m || web.exited) return;
    try {
      m._web_page_closing();
      m.webSaveFilesNow();
    } catch (e) {
      console.warn(e);
    }
  });
  // A page that is hidden may be ended without another word: the bankroll as last saved goes
  // into the store now (the game's memory may be in the middle of a spin, which is not kept).
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState !== 'hidden') return;
    var m = web.module;
    if (!m || web.exited || !m.webSaveFilesNow) return;
    try {
      m.webSaveFilesNow();
    } catch (e) {
      console.warn(e);
    }
  });
  // Back from the browser's page cache, the game has shut down: start afresh.
  window.addEventListener('pageshow', function (e) { if (e.persisted) location.reload(); });

  // ------------------------------------------------------------------------------------------
  // Loading: the game's code and data are fetched here, with the bytes shown in the loading
  // view, and handed to the module; a failure is told in the page.

  var loading = document.getElementById('loading');
  var loadingBar = document.getElementById('bar');
  var loadingText = document.getElementById('bytes');
  var plainBytes = Number(document.documentElement.getAttribute('data-bytes')) || 0;
  var received = {};

  function megabytes(n) { return (n / 1e6).toFixed(1) + ' MB'; }
  function showProgress() {
    if (loading.classList.contains('failed')) return;  // the other file may still be arriving
    var got = 0;
    for (var name in received) got += received[name];
    var total = Math.max(plainBytes, got);
    var percent = total > 0 ? Math.floor(100 * got / total) : 0;
    loadingBar.firstElementChild.style.width = percent + '%';
    loadingBar.setAttribute('aria-valuenow', String(percent));
    loadingText.textContent = 'Loading\u2026 ' + megabytes(got) + (total > 0 ? ' of ' + megabytes(total) : '');
  }

  function showFailure(text) {
    web.exited = true;
    loading.hidden = false;
    loading.classList.add('failed');
    loadingText.textContent = text;
    var again = document.createElement('a');
    again.href = './';
    again.textContent = 'Try again';
    loadingText.appendChild(document.createTextNode(' '));
    loadingText.appendChild(again);
  }

  // A file as an ArrayBuffer, counting its bytes as they arrive.
  function fetchCounted(name) {
    received[name] = 0;
    return fetch(asset(name)).then(function (response) {
      if (!response.ok) throw new Error(name + ': ' + response.status + ' ' + response.statusText);
      if (!response.body || !response.body.getReader) return response.arrayBuffer();
      var reader = response.body.getReader(), chunks = [], size = 0;
      function next() {
        return reader.read().then(function (part) {
          if (part.done) {
            var whole = new Uint8Array(size), at = 0;
            chunks.forEach(function (c) { whole.set(c, at); at += c.length; });
            return whole.buffer;
          }
          chunks.push(part.value);
          size += part.value.length;
          received[name] = size;
          showProgress();
          return next();
        });
      }
      return next();
    }).catch(function (e) {
      throw new Error(navigator.onLine === false ? name + ': the browser is offline' : e.message || String(e));
    });
  }

  whenTitleShown(function () {
    loading.hidden = true;
    canvas.classList.remove('loading');
    registerServiceWorker();
  });

  // The files are kept for offline play after the first visit (sw.js).
  function registerServiceWorker() {
    if (!('serviceWorker' in navigator) || location.protocol === 'file:') return;
    navigator.serviceWorker.register('sw.js').catch(function (e) { console.warn('offline play:', e); });
  }

  function startGame(wasm, data) {
    createVantorel({
      web: web,
      canvas: canvas,
      wasmBinary: wasm,
      getPreloadedPackage: function () { return data; },
      preRun: [function (m) { web.module = m; }],
      print: function (text) { console.log(text); },
      printErr: function (text) { console.warn(text); },
      onExit: function () {
        web.exited = true;
        stopSound();
        music.halt();
        if (web.module) web.module.webSaveFiles();
        showEnd('Thanks for playing \u2014 ');
      },
      onAbort: function (what) {
        web.exited = true;
        showEnd('The game stopped (' + what + ') \u2014 ');
      },
    }).catch(function (e) {
      if (!web.exited) showFailure('The game could not start (' + (e && e.message || e) + ').');
    });
  }

  if (typeof WebAssembly !== 'object' || typeof createVantorel !== 'function') {
    showFailure(typeof WebAssembly !== 'object'
      ? 'This browser cannot run the game: it has no WebAssembly.'
      : 'The game could not be loaded (vantorel.js is missing).');
  } else {
    showProgress();
    // After the loading view's first frame, so that it is on the screen while they arrive.
    requestAnimationFrame(function () {
      Promise.all([fetchCounted('vantorel.wasm'), fetchCounted('vantorel.data')]).then(function (files) {
        startGame(files[0], files[1]);
      }, function (e) {
        showFailure('The game could not be loaded (' + e.message + '). Check the connection.');
      });
    });
  }
  web.startedAt = performance.now();
})();
