// The page's soundfont, cut from TimGM6mb by tools/sf2subset: small, and FluidSynth renders
// the game's two pieces through it exactly as through the whole font. The cutting tool turns
// damaged input into a message, never a crash. scripts/test-web gives the folders.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const site = process.env.VANTOREL_WEB_DIR;
const data = process.env.VANTOREL_DATA_DIR;
const tool = path.resolve(import.meta.dirname, '../../tools/sf2subset/sf2subset.py');
const whole = '/usr/share/sounds/sf2/TimGM6mb.sf2';
const subset = path.join(site, 'TimGM6mb-subset.sf2');
const pieces = ['chachafm.mid', 'happyfm.mid'].map((name) => path.join(data, name));
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'vantorel-sf2-'));

function run(command, args) {
  const r = spawnSync(command, args, { encoding: 'utf8' });
  if (r.error) throw r.error;
  return r;
}

// 16-bit samples of a piece rendered offline, at the same rate for both fonts.
function render(soundfont, piece) {
  const out = path.join(scratch, 'render.raw');
  const r = run('fluidsynth', ['-q', '-n', '-i', '-F', out, '-r', '44100', '-o', 'audio.file.type=raw',
                               '-o', 'audio.file.format=s16', soundfont, piece]);
  assert.equal(r.status, 0, r.stderr);
  const bytes = fs.readFileSync(out);
  return new Int16Array(bytes.buffer, bytes.byteOffset, bytes.length / 2);
}

test('the page soundfont is under 1 MiB', () => {
  const size = fs.statSync(subset).size;
  console.log(`# soundfont: ${size} bytes (whole TimGM6mb: ${fs.statSync(whole).size})`);
  assert.ok(size < 1 << 20, `${size} bytes`);
});

test('both pieces render through the page soundfont as through the whole font', () => {
  for (const piece of pieces) {
    const a = render(whole, piece), b = render(subset, piece);
    assert.equal(b.length, a.length, `${piece}: lengths`);
    let worst = 0, loudest = 0, differing = 0;
    for (let i = 0; i < a.length; i++) {
      const d = Math.abs(a[i] - b[i]);
      if (d > 0) differing++;
      worst = Math.max(worst, d);
      loudest = Math.max(loudest, Math.abs(a[i]));
    }
    console.log(`# ${path.basename(piece)}: ${a.length} samples, peak ${loudest}, ` +
                `${differing} differ, largest difference ${worst}`);
    assert.ok(loudest > 1000, `${piece} is not silent`);
    assert.ok(worst <= 1, `${piece}: samples differ by up to ${worst}`);
  }
});

// The chunks of a RIFF file at the top level and inside its lists: tag -> offset of the size.
function chunkOffsets(bytes) {
  const found = {};
  const walk = (start, end) => {
    for (let at = start; at + 8 <= end;) {
      const tag = bytes.toString('latin1', at, at + 4), size = bytes.readUInt32LE(at + 4);
      found[tag] = at + 4;
      if (tag === 'LIST') walk(at + 12, at + 8 + size);
      at += 8 + size + (size & 1);
    }
  };
  walk(12, bytes.length);
  return found;
}

test('damaged soundfonts and pieces are refused with a message', () => {
  const font = fs.readFileSync(subset);
  const at = chunkOffsets(font);
  const damage = {
    'cut in half': (b) => b.subarray(0, b.length >> 1),
    'RIFF size past the end': (b) => { b.writeUInt32LE(b.length, 4); return b; },
    'chunk size past its list': (b) => { b.writeUInt32LE(0x7FFFFFF0, at.shdr); return b; },
    'a chunk two bytes short': (b) => { b.writeUInt32LE(b.readUInt32LE(at.pgen) - 2, at.pgen); return b; },
    'zone index past the bags': (b) => { b.writeUInt16LE(0xFFFF, at.phdr + 4 + 38 + 24); return b; },
    'instrument index out of range': (b) => {
      // The first preset generator that names an instrument (41) names one that is not there.
      for (let g = at.pgen + 4; ; g += 4) {
        if (b.readUInt16LE(g) === 41) { b.writeUInt16LE(0x7FFF, g + 2); return b; }
      }
    },
    'sample past the sample data': (b) => { b.writeUInt32LE(0x7FFFFFFF, at.shdr + 4 + 24); return b; },
  };
  const check = (name, args) => {
    const r = run('python3', [tool, ...args]);
    assert.equal(r.status, 1, `${name}: exit status ${r.status}\n${r.stderr}`);
    assert.match(r.stderr, /^sf2subset: /, name);
    assert.doesNotMatch(r.stderr, /Traceback/, name);
  };
  for (const [name, spoil] of Object.entries(damage)) {
    const file = path.join(scratch, 'damaged.sf2');
    fs.writeFileSync(file, spoil(Buffer.from(font)));
    check(name, [file, path.join(scratch, 'out.sf2'), ...pieces]);
  }
  const midi = fs.readFileSync(pieces[0]);
  const spoiled = {
    'piece cut short': midi.subarray(0, midi.length - 40),
    'track size past the end': Buffer.concat([midi.subarray(0, 18), Buffer.from([0x7F, 0xFF, 0xFF, 0xFF]),
                                              midi.subarray(22)]),
  };
  for (const [name, bytes] of Object.entries(spoiled)) {
    const file = path.join(scratch, 'damaged.mid');
    fs.writeFileSync(file, bytes);
    check(name, [whole, path.join(scratch, 'out.sf2'), file]);
  }
});
