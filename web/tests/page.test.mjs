// The page as a player meets it: phone and desktop sizes with touch, the first picture on a
// slow link, offline play, and the static host (scripts/web). scripts/test-web serves the site
// with scripts/web and gives its address.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { launchChromium, readCanvas, sleep, waitFor } from './chromium.mjs';

const url = process.env.VANTOREL_WEB_URL;
const top = path.resolve(import.meta.dirname, '../..');
const site = process.env.VANTOREL_WEB_DIR || path.join(top, 'build-web');
const WIDTH = 640, HEIGHT = 480;

// Places on the machine screen: the meters, the reels' window, the menu row, the one-coin
// button's middle.
const METERS = { x1: 439, x2: 491, y1: 266, y2: 414 };
const REELS = { x1: 160, x2: 400, y1: 335, y2: 456 };
const MENU = { x1: 0, x2: WIDTH - 1, y1: 0, y2: 15 };
const ONE_COIN = { x: 561, y: 244 };

let browser;
const problems = [];

before(async () => {
  ({ browser } = await launchChromium('vantorel-page-'));
});

after(async () => { if (browser) await browser.close(); });

async function newPage(context = browser) {
  const page = await context.newPage();
  page.on('console', (m) => { if (m.type() === 'error') problems.push(`console: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`page: ${e.message}`));
  return page;
}

const canvasRgb = readCanvas;

// Waits until a rectangle holds still for quietMs, and returns it.
async function settled(page, r, quietMs, timeoutMs) {
  let last = await canvasRgb(page, r), since = Date.now();
  const end = Date.now() + timeoutMs;
  while (Date.now() - since < quietMs) {
    if (Date.now() > end) assert.fail('the screen did not settle');
    await sleep(100);
    const now = await canvasRgb(page, r);
    if (!now.equals(last)) { last = now; since = Date.now(); }
  }
  return last;
}

// Pixels that differ between two screens below the menu row, leaving out the message window
// (where the marquee may scroll).
function changedBelowMenu(a, b) {
  let n = 0;
  for (let y = MENU.y2 + 1; y < HEIGHT; y++) {
    for (let x = 0; x < WIDTH; x++) {
      if (y >= 24 && y <= 75 && x >= 40 && x <= 597) continue;
      const i = (y * WIDTH + x) * 3;
      if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) n++;
    }
  }
  return n;
}

const titleDrawn = (page) => page.waitForFunction(
  () => window.vantorelWeb && window.vantorelWeb.titleShownAt > 0, { timeout: 30000 });

// A point of the picture in page coordinates, wherever and however large the canvas is.
async function pagePoint(page, x, y) {
  const box = await (await page.$('#canvas')).boundingBox();
  return { x: box.x + (x + 0.5) * box.width / WIDTH, y: box.y + (y + 0.5) * box.height / HEIGHT };
}

async function tap(page, x, y) {
  const p = await pagePoint(page, x, y);
  await page.touchscreen.tap(p.x, p.y);
}

// The meters after a spin has played out: the reels stop, then the meters hold still (a long
// payout or the car's animation is cut short by a key, as a player would).
async function metersAfterSpin(page) {
  await settled(page, REELS, 1500, 15000);
  try {
    return await settled(page, METERS, 2000, 12000);
  } catch {
    await page.keyboard.press('Shift');
    return settled(page, METERS, 2000, 30000);
  }
}

test('phone and desktop sizes: the whole picture shows; taps, a long press, two fingers and the menu row play', async () => {
  for (const [width, height, touch] of [[390, 844, true], [844, 390, true], [1280, 800, false]]) {
    const page = await newPage();
    await page.setViewport({ width, height, isMobile: touch, hasTouch: touch, deviceScaleFactor: touch ? 3 : 1 });
    await page.goto(url);
    await titleDrawn(page);
    const box = await (await page.$('#canvas')).boundingBox();
    const size = `${width} x ${height}`;
    assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= width + 0.01 &&
              box.y + box.height <= height + 0.01, `${size}: canvas ${JSON.stringify(box)}`);
    // As large as it fits: below 1x scaled down to fit, else the largest whole factor.
    const fits = Math.min(width / WIDTH, height / HEIGHT);
    const scale = fits >= 1 ? Math.floor(fits) : fits;
    assert.ok(Math.abs(box.width - WIDTH * scale) < 0.5 && Math.abs(box.height - HEIGHT * scale) < 0.5,
              `${size}: canvas ${box.width} x ${box.height}`);
    if (width === 390) {
      await tap(page, 320, 240);  // leaves the title
      await settled(page, METERS, 800, 10000);
      const before = await canvasRgb(page, METERS);
      const reels = await canvasRgb(page, REELS);
      for (let i = 0; i < 3; i++) {
        await tap(page, ONE_COIN.x, ONE_COIN.y);
        await sleep(250);
      }
      // The third coin spins.
      await waitFor('the reels to move', async () => !(await canvasRgb(page, REELS)).equals(reels), 5000);
      const afterCoins = await metersAfterSpin(page);
      assert.ok(!afterCoins.equals(before), 'three taps on 1 COIN changed the meters');
      // A long press spins (taking a coin first).
      const reelsBefore = await settled(page, REELS, 800, 10000);
      const p = await pagePoint(page, 320, 300);
      const finger = await page.touchscreen.touchStart(p.x, p.y);
      await sleep(800);
      await finger.end();
      await waitFor('a spin after the long press', async () =>
        !(await canvasRgb(page, REELS)).equals(reelsBefore), 5000);
      const afterPress = await metersAfterSpin(page);
      assert.ok(!afterPress.equals(afterCoins), 'the long press played a spin');
      // So does a tap with two fingers.
      const cdp = await page.createCDPSession();
      const fingers = [{ x: p.x - 30, y: p.y, id: 1 }, { x: p.x + 30, y: p.y, id: 2 }];
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: fingers.slice(0, 1) });
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: fingers });
      await sleep(100);
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
      await cdp.detach();
      assert.ok(!(await metersAfterSpin(page)).equals(afterPress), 'the two-finger tap played a spin');
      // A tap in the black above the picture brings up the menu bar and chooses nothing; a tap
      // on an item then chooses it (ABOUT puts its box over the machine).
      const strip = await canvasRgb(page, MENU);
      const screen = await canvasRgb(page);
      await page.touchscreen.tap(195, box.y / 2);
      await waitFor('the menu bar', async () => !(await canvasRgb(page, MENU)).equals(strip), 5000);
      await sleep(500);
      const withBar = await canvasRgb(page);
      assert.equal(changedBelowMenu(withBar, screen), 0, 'only the menu row changed');
      await page.touchscreen.tap((await pagePoint(page, 50, 8)).x, box.y / 2);
      await waitFor('the about box', async () => changedBelowMenu(await canvasRgb(page), withBar) > 1000, 5000);
    }
    await page.close();
  }
  assert.deepEqual(problems, []);
});

test('on a 10 Mbit/s, 40 ms link the title is drawn within 1.5 s and 1.5 MB', async () => {
  const context = await browser.createBrowserContext();
  const page = await newPage(context);
  await page.emulateNetworkConditions({ download: 10e6 / 8, upload: 10e6 / 8, latency: 40 });
  await page.goto(url);
  await titleDrawn(page);
  const sum = (entries, field) => entries.reduce((n, e) => n + e[field], 0);
  const measure = () => page.evaluate(() => {
    const at = window.vantorelWeb.titleShownAt;
    return { at, entries: [...performance.getEntriesByType('navigation'), ...performance.getEntriesByType('resource')]
      .map((e) => ({ name: e.name, start: e.startTime, end: e.responseEnd, transferSize: e.transferSize,
                     encodedBodySize: e.encodedBodySize, decodedBodySize: e.decodedBodySize })) };
  });
  const first = await measure();
  const beforeTitle = first.entries.filter((e) => e.start < first.at);
  // Until the title, nothing is fetched that is still under way afterwards.
  assert.ok(beforeTitle.every((e) => e.end > 0 && e.end <= first.at), 'all fetched before the title');
  const wire = sum(beforeTitle, 'transferSize');
  // Then the soundfont follows, and the synthesiser's code with the first click.
  await page.mouse.click(...Object.values(await pagePoint(page, 320, 240)));
  await page.waitForFunction(() => window.vantorelWeb.music.ready, { timeout: 60000 });
  const all = (await measure()).entries;
  const kb = (n) => `${(n / 1000).toFixed(0)} kB`;
  console.log(`# throttled: title drawn ${first.at.toFixed(0)} ms after navigation, ${kb(wire)} on the wire before it`);
  console.log(`# bytes before the title: ${kb(sum(beforeTitle, 'decodedBodySize'))} plain, ${kb(sum(beforeTitle, 'encodedBodySize'))} compressed`);
  console.log(`# bytes in all: ${kb(sum(all, 'decodedBodySize'))} plain, ${kb(sum(all, 'encodedBodySize'))} compressed`);
  for (const e of all) console.log(`#   ${path.basename(new URL(e.name).pathname) || '/'}: ${e.decodedBodySize} plain, ${e.encodedBodySize} compressed`);
  assert.ok(first.at < 1500, `title after ${first.at} ms`);
  assert.ok(wire < 1.5e6, `${wire} bytes before the title`);
  await context.close();
});

test('a file that cannot be loaded is told in the page', async () => {
  // A context of its own, which no offline worker serves; its console reports the failed load.
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setRequestInterception(true);
  page.on('request', (r) => (r.url().includes('vantorel.data') ? r.respond({ status: 404, body: '' }) : r.continue()));
  await page.goto(url);
  await page.waitForFunction(() => document.getElementById('loading').classList.contains('failed'), { timeout: 15000 });
  const text = await page.evaluate(() => document.getElementById('bytes').textContent);
  assert.match(text, /could not be loaded \(vantorel\.data: 404.*Try again/);
  assert.ok(await page.evaluate(() => getComputedStyle(document.getElementById('loading')).display !== 'none'));
  await context.close();
});

// scripts/web on a port of its own; resolves with the process and its address.
function startServer(port) {
  return new Promise((resolve, reject) => {
    const server = spawn(path.join(top, 'scripts/web'), [], {
      env: { ...process.env, VANTOREL_WEB_PORT: String(port), VANTOREL_WEB_QUIET: '1', VANTOREL_WEB_DIR: site },
      stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '', err = '';
    server.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/http:\/\/127\.0\.0\.1:(\d+)\//);
      if (m) resolve({ server, url: m[0], port: Number(m[1]), err: () => err });
    });
    server.stderr.on('data', (d) => { err += d; });
    server.on('exit', (code) => reject(new Error(`scripts/web ended (${code}): ${err}`)));
  });
}

function get(address, headers = {}) {
  return new Promise((resolve, reject) => {
    http.get(address, { headers }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
    }).on('error', reject);
  });
}

test('scripts/web: compressed files, cache headers, and the next port when one is taken', async () => {
  const taken = Number(new URL(url).port);
  const next = await startServer(taken);
  try {
    assert.ok(next.port > taken && next.port < taken + 20, `moved from ${taken} to ${next.port}`);
    assert.match(next.err(), new RegExp(`port ${taken} is in use`));
    const data = fs.readFileSync(path.join(site, 'vantorel.data'));
    // The pre-compressed copy when the browser takes its encoding, gzip made on the fly for
    // another, the file itself for none.
    for (const [accept, encoding] of [['br, gzip', 'br'], ['gzip', 'gzip'], ['', undefined]]) {
      const r = await get(`${next.url}vantorel.data?v=1`, { 'Accept-Encoding': accept });
      assert.equal(r.status, 200);
      assert.equal(r.headers['content-encoding'], encoding, accept);
      assert.equal(r.headers['cache-control'], 'public, max-age=31536000, immutable');
      assert.ok(r.body.length < data.length || !encoding);
      if (!encoding) assert.ok(r.body.equals(data));
    }
    const js = await get(`${next.url}vantorel-web.js.missing`);
    assert.equal(js.status, 404);
    const page = await get(next.url, { 'Accept-Encoding': 'gzip' });
    assert.equal(page.headers['cache-control'], 'no-cache');
    assert.equal(page.headers['content-type'], 'text/html; charset=utf-8');
    assert.equal((await get(`${next.url}..%2f..%2fREADME.md`)).status, 404);
    const again = await get(next.url, { 'Accept-Encoding': 'gzip', 'If-None-Match': page.headers.etag });
    assert.equal(again.status, 304);
  } finally {
    next.server.kill();
  }
});

test('after one visit, the page reloads and plays with the server gone', async () => {
  const own = await startServer(0);
  const page = await newPage();
  try {
    await page.goto(own.url);
    await titleDrawn(page);
    // The worker has kept every file of the build, and the page.
    const files = fs.readFileSync(path.join(site, 'sw.js'), 'utf8').match(/var FILES = \[(.*)\];/)[1].split(',');
    await page.waitForFunction(async (count) => {
      await navigator.serviceWorker.ready;
      const names = await caches.keys();
      if (names.length !== 1) return false;
      const kept = await (await caches.open(names[0])).keys();
      return kept.length === count;
    }, { timeout: 60000, polling: 500 }, files.length + 1);
  } finally {
    own.server.kill();
  }
  await sleep(200);
  await page.reload();
  await titleDrawn(page);
  await page.mouse.click(...Object.values(await pagePoint(page, 320, 240)));
  await settled(page, METERS, 800, 10000);
  const before = await canvasRgb(page, METERS);
  await page.keyboard.press('3');
  assert.ok(!(await metersAfterSpin(page)).equals(before), 'a spin offline');
  await page.close();
  assert.deepEqual(problems, []);
});
