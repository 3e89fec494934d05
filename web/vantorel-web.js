// The page around the game: the canvas and its scaling, the fullscreen button, waits, cursors,
// sound effects through Web Audio, MIDI music through the FluidSynth synthesiser, and the line
// shown once the game has ended. The game's web backend calls Module.web.
'use strict';

(function () {
  var WIDTH = 640, HEIGHT = 480;
  var canvas = document.getElementById('canvas');
  var context2d = canvas.getContext('2d', { alpha: false });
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
  // Waits: the game sleeps here; input and music notices end a wait early.

  var waiting = null;   // { resolve, timer } of the wait in progress
  var leaving = false;  // the page is going away: the game is not resumed any more

  function wait(ms) {
    return new Promise(function (resolve) {
      if (leaving) return;  // never resumed: the page is going
      var entry = { resolve: resolve, timer: 0 };
      entry.timer = setTimeout(function () { finish(entry); }, Math.max(0, ms));
      waiting = entry;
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

  var audio = { context: null, effect: null, decoded: new Map(), effects: 0, peak: 0, musicPeak: 0 };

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
  // Music: FluidSynth's player with the General MIDI soundfont. The backend keeps the devices;
  // here is the one piece the synthesiser holds, and what it should be doing.

  var music = {
    pieces: new Map(),   // device id -> the standard MIDI file's bytes
    synth: null,
    ready: false,        // the soundfont is loaded and the context runs
    failed: false,
    held: 0,             // the device whose piece the player holds
    wanted: { id: 0, playing: false, fresh: false, fromMs: 0, generation: -1 },
    playing: false,      // the player was started and has not ended
    generation: -1,      // of the piece the player plays
    finished: -1,        // generation of a piece that played to its end, not yet reported
    soundfont: null,     // promise of the soundfont's bytes
  };

  music.available = function () {
    return !music.failed && typeof JSSynth !== 'undefined';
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
    var synth = music.synth, w = music.wanted;
    try {
      if (!w.playing || !music.pieces.has(w.id)) {
        if (music.playing) synth.stopPlayer();
        music.playing = false;
        return;
      }
      if (w.fresh || music.held !== w.id) {
        synth.stopPlayer();
        synth.resetPlayer();
        synth.addSMFDataToPlayer(music.pieces.get(w.id).buffer.slice(0));
        music.held = w.id;
        w.fresh = false;
        synth.playPlayer();
        if (w.fromMs > 0) synth.seekPlayer(music.ticksAt(music.pieces.get(w.id), w.fromMs));
      } else if (!music.playing) {
        // A stopped player keeps its position: play resumes there.
        synth.playPlayer();
      }
      music.playing = true;
      music.generation = w.generation;
    } catch (e) {
      console.warn('music:', e);
      music.playing = false;
    }
  };

  // A position in milliseconds as player ticks, at the piece's division and 120 beats a minute
  // (the standard's tempo until the piece sets one).
  music.ticksAt = function (bytes, ms) {
    var division = bytes[12] << 8 | bytes[13];
    if (division & 0x8000) return 0;
    return Math.floor(ms * division * 2 / 1000);
  };

  music.startSynth = function () {
    if (music.synth || !music.available()) return;
    var context = audio.context;
    JSSynth.waitForReady().then(function () {
      // Its notes on loading from memory are no errors; failures reject the calls below.
      JSSynth.disableLogging(JSSynth.LogLevel.Error);
      return music.soundfont;
    }).then(function (soundfont) {
      var synth = new JSSynth.Synthesizer();
      synth.init(context.sampleRate);
      var node = context.createScriptProcessor(4096, 0, 2);
      node.onaudioprocess = function (ev) {
        synth.render(ev.outputBuffer);
        var data = ev.outputBuffer.getChannelData(0), peak = 0;
        for (var i = 0; i < data.length; i++) peak = Math.max(peak, Math.abs(data[i]));
        audio.musicPeak = peak;
        if (peak > audio.peak) audio.peak = peak;
      };
      node.connect(context.destination);
      music.synth = synth;
      music.node = node;
      return synth.loadSFont(soundfont);
    }).then(function () {
      music.ready = true;
      music.apply();
      // The player ends a piece by itself: report it to the game (it plays it again).
      setInterval(function () {
        if (!music.playing || music.synth.isPlayerPlaying()) return;
        music.playing = false;
        music.wanted.playing = false;
        music.finished = music.generation;
        wake();
      }, 200);
    }).catch(function (e) {
      console.warn('no music:', e);
      music.failed = true;
    });
  };

  if (typeof JSSynth !== 'undefined') {
    music.soundfont = fetch('TimGM6mb.sf2').then(function (r) {
      if (!r.ok) throw new Error('soundfont: ' + r.status);
      return r.arrayBuffer();
    });
    music.soundfont.catch(function () { music.failed = true; });
  } else {
    music.failed = true;
  }

  // ------------------------------------------------------------------------------------------
  // The game's module

  var web = {
    putPixels: function (rgba, x, y, width, height) {
      context2d.putImageData(new ImageData(new Uint8ClampedArray(rgba), width, height), x, y);
      web.frames++;
    },
    frames: 0,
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
