// The music's synthesiser on the audio rendering thread: FluidSynth (libfluidsynth.js and
// js-synthesizer.worklet.js, loaded into the worklet first) with its MIDI file player. The page
// (vantorel-web.js) sends the soundfont and what to play; this side reports only events: the
// soundfont loaded or not, a piece played to its end, a position asked for.
'use strict';

class MusicProcessor extends AudioWorkletProcessor {
  constructor() {
    super();
    this.synth = null;
    this.playing = false;      // the player was started and has not been stopped
    this.generation = -1;      // the page's name for the start in progress
    this.steps = Promise.resolve();
    this.port.onmessage = (e) => {
      // The player's calls are asynchronous: each message waits for the one before.
      this.steps = this.steps.then(() => this.handle(e.data)).catch((error) => {
        this.playing = false;
        this.port.postMessage({ error: String(error) });
      });
    };
  }

  async handle(m) {
    if (m.soundfont) {
      try {
        const synth = new JSSynth.Synthesizer();
        synth.init(sampleRate);
        await synth.loadSFont(m.soundfont);
        this.synth = synth;
        this.port.postMessage({ ready: true });
      } catch (error) {
        this.port.postMessage({ failed: String(error) });
      }
      return;
    }
    const synth = this.synth;
    if (!synth) return;
    switch (m.op) {
    case 'start':  // a piece from a position in ticks
      this.playing = false;
      synth.stopPlayer();
      await synth.resetPlayer();
      await synth.addSMFDataToPlayer(m.piece);
      await synth.playPlayer();
      if (m.ticks > 0) synth.seekPlayer(m.ticks);
      this.generation = m.generation;
      this.playing = true;
      break;
    case 'pause':  // a stopped player keeps its position
      this.playing = false;
      synth.stopPlayer();
      break;
    case 'resume':
      await synth.playPlayer();
      this.generation = m.generation;
      this.playing = true;
      break;
    case 'seek':
      synth.seekPlayer(m.ticks);
      break;
    case 'position':
      this.port.postMessage({ position: { tick: synth.getPlayerCurrentTick(),
                                          total: synth.getPlayerTotalTicks() } });
      break;
    }
  }

  process(inputs, outputs) {
    if (!this.synth) return true;
    this.synth.render(outputs[0]);
    if (this.playing && !this.synth.isPlayerPlaying()) {
      this.playing = false;
      this.port.postMessage({ ended: this.generation });
    }
    return true;
  }
}

registerProcessor('vantorel-music', MusicProcessor);
