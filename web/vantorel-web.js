// The page around the game: the canvas and its scaling, the fullscreen button, waits, cursors,
// sound effects through Web Audio, MIDI music through the FluidSynth synthesiser, and the line
// shown once the game has ended. The game's web backend calls Module.web.
'use strict';

(function () {
  var WIDTH = 640, HEIGHT = 480;
  var canvas = document.getElementById('canvas');
  var context2d = canvas.getContext('2d', { alpha: false, desynchronized: true });
  var status = document.getElementById('status');

  // The largest whole factor that fits the browser window; crisp pixels, centred on black.
  function fit() {
    var factor = Math.max(1, Math.floor(Math.min(window.innerWidth / WIDTH,
                                                 window.innerHeight / HEIGHT)));
    canvas.style.width = WIDTH * factor + 'px';
    canvas.style.height = HEIGHT * factor + 'px';
  }
  window.addEventListener('resize', fit);
  fit();

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch(function () {});
  }
  document.getElementById('fullscreen').addEventListener('click', function (e) {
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
        entry.timer = setTimeout(function () { finish(entry); }, ms + 100);
        waiting = entry;
        requestFrame();
      } else {
        entry.timer = setTimeout(function () { finish(entry); }, ms);
        waiting = entry;
      }
    });
  }
  function finish(entry) {
    if (waiting !== entry || leaving) return;
    waiting = null;
    clearTimeout(entry.timer);
    entry.resolve();
  }
  // Called inside event handlers: the game resumes after the handler has returned.
  function wake() {
    var entry = waiting;
    if (entry) Promise.resolve().then(function () { finish(entry); });
  }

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
      return done.then(function () { return context.audioWorklet.addModule(file); });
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
    music.soundfont = fetch('TimGM6mb-subset.sf2').then(function (r) {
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
  // Drawing: the backend keeps the window's picture as RGBA in the game's memory and asks for
  // a display frame when it changed; in the frame it puts the changed bands on the canvas,
  // straight from that memory (one ImageData over it, made again only when memory grows).

  var picture = { image: null, requested: false, draw: false, idle: false, whenIdle: [] };

  function putPixels(buffer, pointer, width, height, x, y, w, h) {
    var image = picture.image;
    if (!image || image.data.buffer !== buffer || image.data.byteOffset !== pointer ||
        image.width !== width || image.height !== height) {
      image = picture.image = new ImageData(new Uint8ClampedArray(buffer, pointer, width * height * 4),
                                            width, height);
    }
    context2d.putImageData(image, 0, 0, x, y, w, h);
    web.pixelsPut += w * h;
  }

  function requestFrame() {
    if (picture.requested) return;
    picture.requested = true;
    requestAnimationFrame(frame);
  }
  // A display frame: the picture as the game left it, then the end of a short wait that is due.
  function frame() {
    picture.requested = false;
    if (!web.module || web.exited) return;
    if (picture.draw) {
      picture.draw = false;
      if (web.module._web_draw_frame() > 0) web.frames++;
      if (picture.idle) afterIdle();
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
    var waiting = picture.whenIdle;
    picture.whenIdle = [];
    waiting.forEach(function (fn) { fn(); });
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
    requestFrame: drawInFrame,
    gameIdle: gameIdle,
    whenTitleShown: whenTitleShown,
    titleShownAt: 0,  // page time at which the game first waited with its picture drawn
    frames: 0,       // display frames that changed the canvas
    pixelsPut: 0,    // pixels they put
    cssWidth: function () { return canvas.clientWidth; },
    cssHeight: function () { return canvas.clientHeight; },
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
    document.getElementById('fullscreen').style.display = 'none';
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
  // Back from the browser's page cache, the game has shut down: start afresh.
  window.addEventListener('pageshow', function (e) { if (e.persisted) location.reload(); });

  createVantorel({
    web: web,
    canvas: canvas,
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
  });
  web.startedAt = performance.now();
})();
