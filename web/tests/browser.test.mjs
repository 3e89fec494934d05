// The web version in headless Chromium: loading, the title against the desktop build's, a
// spin, the bankroll across a reload, and the music. The steps share one browser and one
// profile and run in order. scripts/test-web provides the page's address and the reference.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { launchChromium, readCanvas, sleep, waitFor } from './chromium.mjs';

const url = process.env.VANTOREL_WEB_URL;
const titleRgb = fs.readFileSync(process.env.VANTOREL_TITLE_RGB);
const WIDTH = 640, HEIGHT = 480;

// Screen places of the game: the meters (paid, bankroll, games, bet), the reels' window, the
// bankroll box.
const METERS = { x1: 439, x2: 491, y1: 266, y2: 414 };
const REELS = { x1: 160, x2: 400, y1: 335, y2: 456 };
const BANKROLL_BOX = { x1: 321, x2: 500, y1: 16, y2: 98 };

let browser, page;
const problems = [];   // console errors and page errors, for the test that checks there are none

before(async () => {
  ({ browser } = await launchChromium('vantorel-', { profile: process.env.VANTOREL_PROFILE_DIR,
                                                      viewport: { width: 800, height: 600 } }));
  page = await browser.newPage();
  page.on('console', (m) => { if (m.type() === 'error') problems.push(`console: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`page: ${e.message}`));
  page.on('requestfailed', (r) => problems.push(`request: ${r.url()}`));
});

after(async () => { if (browser) await browser.close(); });

// The canvas as RGB bytes (a rectangle of it, bounds inclusive).
const canvasRgb = (r) => readCanvas(page, r);

// Waits until a rectangle holds still for quietMs, and returns it.
async function settled(r, quietMs, timeoutMs) {
  let last = await canvasRgb(r), since = Date.now();
  const end = Date.now() + timeoutMs;
  while (Date.now() - since < quietMs) {
    if (Date.now() > end) assert.fail('the screen did not settle');
    await sleep(100);
    const now = await canvasRgb(r);
    if (!now.equals(last)) { last = now; since = Date.now(); }
  }
  return last;
}

function differingPixels(a, b) {
  let n = 0;
  for (let i = 0; i < a.length; i += 3) if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) n++;
  return n;
}

async function loadToTitle() {
  const start = Date.now();
  await page.goto(url, { waitUntil: 'load' });
  await waitFor('the title screen', async () => (await canvasRgb()).equals(titleRgb), 30000);
  return Date.now() - start;
}

async function clickCanvas(x, y) {
  const box = await (await page.$('#canvas')).boundingBox();
  await page.mouse.click(box.x + (x + 0.5) * box.width / WIDTH, box.y + (y + 0.5) * box.height / HEIGHT);
}

async function moveOnCanvas(x, y) {
  const box = await (await page.$('#canvas')).boundingBox();
  await page.mouse.move(box.x + (x + 0.5) * box.width / WIDTH, box.y + (y + 0.5) * box.height / HEIGHT);
}

// Shows the bankroll box (B) and returns its pixels; then moves the pointer off it.
async function bankrollBox() {
  await moveOnCanvas(320, 240);
  await page.keyboard.press('b');
  await waitFor('the bankroll box', async () => {
    const box = await canvasRgb({ ...BANKROLL_BOX, y1: 50, y2: 50 });
    return box.every((v) => v === 255 || v === 0) && box.includes(255);
  }, 5000);
  return settled(BANKROLL_BOX, 500, 5000);
}

let freshBox, spunBox;

test('the page loads and shows the desktop title, pixel for pixel', async () => {
  const ms = await loadToTitle();
  console.log(`# load to title: ${ms} ms`);
  const peak = await page.evaluate(() => window.vantorelWeb.audio.peak);
  assert.equal(peak, 0, 'no sound before the first gesture');
  assert.deepEqual(problems, []);
});

// The share of a core that the page's main thread was busy for over ms.
async function mainThreadShare(ms) {
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable');
  const metric = async () => Object.fromEntries(
    (await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
  const a = await metric();
  await sleep(ms);
  const b = await metric();
  await cdp.detach();
  return (b.TaskDuration - a.TaskDuration) / (b.Timestamp - a.Timestamp);
}

test('the idle title costs little processor time', async () => {
  const share = await mainThreadShare(5000);
  console.log(`# idle title: ${(share * 100).toFixed(2)} % of a core in the page's main thread`);
  assert.ok(share < 0.05, `idle page busy ${share}`);
});

test('a click enters play and the music starts', async () => {
  await clickCanvas(320, 240);
  await waitFor('the machine', async () => differingPixels(await canvasRgb(), titleRgb) > 100000, 10000);
  await waitFor('music', () => page.evaluate(() => window.vantorelWeb.audio.peak > 0.01), 15000);
  const share = await mainThreadShare(5000);
  console.log(`# machine idle with music and marquee: ${(share * 100).toFixed(2)} % of a core in the page's main thread`);
  assert.ok(share < 0.5, `idle machine busy ${share}`);
  freshBox = await bankrollBox();
});

test('3 plays a three-coin spin: the reels move and stop, the meters change', async () => {
  await moveOnCanvas(320, 240);
  await settled(REELS, 300, 5000);
  const metersBefore = await canvasRgb(METERS);
  const framesBefore = await page.evaluate(() => window.vantorelWeb.frames);
  const start = Date.now();
  await page.keyboard.press('3');
  const seen = new Set();
  let last = null, quietSince = Date.now();
  while (Date.now() - start < 20000) {
    const reels = (await canvasRgb(REELS)).toString('base64');
    if (reels !== last) { seen.add(reels); last = reels; quietSince = Date.now(); }
    if (seen.size > 1 && Date.now() - quietSince > 1500) break;
    await sleep(20);
  }
  const seconds = (quietSince - start) / 1000;
  const frames = (await page.evaluate(() => window.vantorelWeb.frames)) - framesBefore;
  console.log(`# spin: ${seconds.toFixed(2)} s, ${frames} canvas updates, ${(frames / seconds).toFixed(1)} a second; ${seen.size} distinct reel pictures sampled`);
  assert.ok(seen.size >= 10, `the reels moved through ${seen.size} pictures`);
  assert.ok(Date.now() - quietSince > 1500, 'the reels stopped');
  // A long payout counts coin by coin, and the car's animation runs until a key: a key that
  // is no command cuts either short.
  let metersAfter;
  try {
    metersAfter = await settled(METERS, 1500, 8000);
  } catch {
    await page.keyboard.press('Shift');
    metersAfter = await settled(METERS, 1500, 30000);
  }
  assert.ok(differingPixels(metersBefore, metersAfter) > 0, 'the meters changed');
});

test('B shows the bankroll box with the new figures', async () => {
  spunBox = await bankrollBox();
  assert.ok(differingPixels(freshBox, spunBox) > 0, 'the figures changed after the spin');
});

test('after a reload the bankroll box shows the same figures', async () => {
  await loadToTitle();
  await clickCanvas(320, 240);
  await waitFor('the machine', async () => differingPixels(await canvasRgb(), titleRgb) > 100000, 10000);
  const box = await bankrollBox();
  assert.equal(differingPixels(box, spunBox), 0);
  assert.deepEqual(problems, []);
});

test('M stops the music, and M again plays it on', async () => {
  const peak = () => page.evaluate(() => window.vantorelWeb.audio.musicPeak);
  await waitFor('music', async () => (await peak()) > 0.001, 15000);
  await page.keyboard.press('m');
  // What is left is the reverberation of the last notes, dying away.
  await waitFor('silence', async () => (await peak()) < 1e-4, 5000);
  assert.equal(await page.evaluate(() => window.vantorelWeb.music.playing), false);
  const tick = () => page.evaluate(async () => (await window.vantorelWeb.music.position()).tick);
  const paused = await tick();
  assert.ok(paused > 0);
  await page.keyboard.press('m');
  await waitFor('music again', async () => (await peak()) > 0.001, 15000);
  // From where it stopped, not from the start.
  assert.ok((await tick()) >= paused, 'resumed at the position it stopped at');
});

test('a piece that plays to its end is reported to the game, which plays it again', async () => {
  const music = () => page.evaluate(() => ({ generation: window.vantorelWeb.music.generation,
                                             playing: window.vantorelWeb.music.playing }));
  const before = await music();
  assert.equal(before.playing, true);
  await page.evaluate(async () => {
    const music = window.vantorelWeb.music;
    music.seek((await music.position()).total - 10);
  });
  await waitFor('the piece started again', async () => {
    const now = await music();
    return now.playing && now.generation > before.generation;
  }, 10000);
  // The player knows the piece's length once it has begun to play it.
  const position = () => page.evaluate(() => window.vantorelWeb.music.position());
  await waitFor('the new piece playing', async () => (await position()).total > 0, 5000);
  const { tick, total } = await position();
  assert.ok(tick < total / 2, `from the start: tick ${tick} of ${total}`);
});

test('scaled by a whole factor, the pointer still lands where it points; cursors come from the planes', async () => {
  await page.setViewport({ width: 1400, height: 1000 });
  await waitFor('the doubled canvas', () => page.evaluate(
    () => document.getElementById('canvas').style.width === '1280px'), 5000);
  const cursor = () => page.evaluate(() => document.getElementById('canvas').style.cursor);
  await moveOnCanvas(320, 240);
  await sleep(300);
  const arrow = await cursor();
  assert.match(arrow, /^url\("?data:image\/png;base64,/);
  const strip = { x1: 0, x2: WIDTH - 1, y1: 0, y2: 15 };
  const before = await canvasRgb(strip);
  // The menu bar shows while the pointer is in the top 16 rows.
  await moveOnCanvas(320, 5);
  await waitFor('the menu bar', async () => differingPixels(await canvasRgb(strip), before) > 500, 5000);
  assert.notEqual(await cursor(), arrow, 'the hand over the menu bar');
  await moveOnCanvas(320, 20);
  await waitFor('the strip back', async () => differingPixels(await canvasRgb(strip), before) === 0, 5000);
  assert.equal(await cursor(), arrow);
});

test('a click on the one-coin button plays its sound and bets a coin', async () => {
  const effects = () => page.evaluate(() => window.vantorelWeb.audio.effects);
  const metersBefore = await canvasRgb(METERS);
  const before = await effects();
  await clickCanvas(560, 244);
  await waitFor('the coin sound', async () => (await effects()) > before, 5000);
  await waitFor('the bet meter', async () => differingPixels(await canvasRgb(METERS), metersBefore) > 0, 5000);
});

test('closing the page shuts the game down and gives back the coin just bet', async () => {
  // The coin of the test before is taken from the bankroll but never spun: the shutdown that
  // runs as the page goes away returns it before it saves.
  const box = await bankrollBox();
  assert.ok(differingPixels(box, spunBox) > 0, 'the coin shows in the box');
  await loadToTitle();
  await clickCanvas(320, 240);
  await waitFor('the machine', async () => differingPixels(await canvasRgb(), titleRgb) > 100000, 10000);
  assert.equal(differingPixels(await bankrollBox(), spunBox), 0);
  assert.deepEqual(problems, []);
});

// The bankroll file as the browser's store keeps it: bankroll, games, action and amount won of
// the first account.
async function storedAccount() {
  return page.evaluate(() => new Promise((resolve, reject) => {
    const open = indexedDB.open('/vantorel');
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const request = open.result.transaction('FILE_DATA').objectStore('FILE_DATA')
        .get('/vantorel/slots.dat');
      request.onsuccess = () => {
        open.result.close();
        const bytes = request.result && request.result.contents;
        if (!bytes || bytes.length !== 100) { resolve(null); return; }
        const view = new DataView(new Uint8Array(bytes).buffer);
        resolve([0, 24, 48, 72].map((at) => view.getInt32(at, true)));
      };
      request.onerror = () => reject(request.error);
    };
  }));
}

test('a reload during a spin keeps the spin undone or paid, never charged without its result', async () => {
  let undone = 0, paid = 0;
  for (let round = 0; round < 30; round++) {
    await clickCanvas(320, 240);
    await waitFor('the machine', async () => differingPixels(await canvasRgb(), titleRgb) > 100000, 10000);
    const before = await storedAccount();
    assert.ok(before, 'a stored bankroll');
    await page.keyboard.press('3');
    // Every other reload comes while the reels surely turn (a spin takes 3 to 5 s); the others
    // fall anywhere in the spin and its count-up.
    const delay = round % 2 === 0 ? 1000 : 1500 + (round * 370) % 4500;
    await sleep(delay);
    await loadToTitle();
    const [bankroll, games, action, won] = await storedAccount();
    if (games === before[1]) {
      assert.deepEqual([bankroll, games, action, won], before, `round ${round}: undone whole`);
      undone++;
    } else {
      assert.ok(delay > 1000, `round ${round}: a spin whose reels still turned was kept`);
      assert.equal(games, before[1] + 1, `round ${round}`);
      assert.equal(action, before[2] + 3, `round ${round}`);
      assert.equal(bankroll - before[0], won - before[3] - 3, `round ${round}: paid in full`);
      paid++;
    }
  }
  console.log(`# 30 reloads during spins: ${undone} undone, ${paid} paid`);
  assert.deepEqual(problems, []);
});

test('a held key is one press: its repeats neither bet nor spin', async () => {
  await clickCanvas(320, 240);
  await waitFor('the machine', async () => differingPixels(await canvasRgb(), titleRgb) > 100000, 10000);
  const before = await storedAccount();
  // Held for eight seconds, past the end of the spin it starts: the browser marks every
  // key-down after the first as a repeat.
  await page.keyboard.down('3');
  for (let i = 0; i < 320; i++) {
    await sleep(25);
    await page.keyboard.down('3');
  }
  await page.keyboard.up('3');
  await waitFor('the spin saved', async () => (await storedAccount())[1] > before[1], 15000);
  // A count-up or the car's show ends on a key that is no command; then nothing more comes.
  await sleep(1000);
  await page.keyboard.press('Shift');
  await sleep(6000);
  const after = await storedAccount();
  assert.equal(after[1], before[1] + 1, 'one spin');
  assert.equal(after[2], before[2] + 3, 'three coins bet');
});

test('Esc plays the farewell, then the page offers to play again', async () => {
  await page.keyboard.press('Escape');
  await waitFor('the closing line', () => page.evaluate(
    () => getComputedStyle(document.getElementById('status')).display !== 'none'), 30000);
  const text = await page.evaluate(() => document.getElementById('status').textContent);
  assert.match(text, /Thanks for playing — play again/);
  assert.deepEqual(problems, []);
});
