// What the page tests share: Debian's Chromium started headless on a profile of its own, the
// canvas read back as RGB bytes (as the screen shows it), and a wait for a condition.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import puppeteer from 'puppeteer-core';

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A headless Chromium on a new profile (a fresh bankroll) in a temporary folder named from
// prefix, or in profile when one is given. Its background services stay off: this machine
// reaches no network but its own.
export async function launchChromium(prefix, { profile, viewport } = {}) {
  profile = profile || fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync',
                `--user-data-dir=${profile}`];
  // Chromium will not start as root with its sandbox; players never run it so.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: process.env.VANTOREL_CHROMIUM || '/usr/bin/chromium',
                                           headless: true, args, defaultViewport: viewport });
  return { browser, profile };
}

// A PNG as RGB bytes: enough of the format for Chromium's screenshots (8 bits a channel, RGB or
// RGBA, not interlaced).
function pngRgb(png) {
  let width = 0, height = 0, channels = 0;
  const idat = [];
  for (let at = 8; at + 8 <= png.length;) {
    const size = png.readUInt32BE(at), type = png.toString('latin1', at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + size);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      assert.ok(body[8] === 8 && (body[9] === 2 || body[9] === 6) && body[12] === 0, 'a PNG of 8-bit RGB(A)');
      channels = body[9] === 6 ? 4 : 3;
    } else if (type === 'IDAT') {
      idat.push(body);
    }
    at += 12 + size;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat)), stride = width * channels;
  const rows = Buffer.alloc(stride * height), rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = rows.subarray(y * stride, (y + 1) * stride), up = y > 0 ? rows.subarray((y - 1) * stride) : null;
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? out[i - channels] : 0, b = up ? up[i] : 0, c = up && i >= channels ? up[i - channels] : 0;
      let p = 0;
      if (filter === 1) p = a;
      else if (filter === 2) p = b;
      else if (filter === 3) p = (a + b) >> 1;
      else if (filter === 4) {
        const pa = Math.abs(b - c), pb = Math.abs(a - c), pc = Math.abs(a + b - 2 * c);
        p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[i] = (line[i] + p) & 255;
    }
    for (let x = 0; x < width; x++) rows.copy(rgb, (y * width + x) * 3, y * stride + x * channels, y * stride + x * channels + 3);
  }
  return rgb;
}

// A rectangle of the picture on the page's canvas (bounds inclusive) as RGB bytes. Where the
// canvas stands at 1x on a page of one device pixel to a CSS pixel, what the screen shows: a
// screenshot of it, pixel for pixel. At any other scale the screen's pixels are the picture
// resampled, so the canvas's own pixels are read instead (from the worker that draws it).
export async function readCanvas(page, r = { x1: 0, x2: 639, y1: 0, y2: 479 }) {
  const width = r.x2 - r.x1 + 1, height = r.y2 - r.y1 + 1;
  const shown = await page.evaluate(() => {
    const b = document.getElementById('canvas').getBoundingClientRect();
    return { x: b.x, y: b.y, width: b.width, height: b.height, ratio: window.devicePixelRatio };
  });
  if (shown.width === 640 && shown.height === 480 && shown.ratio === 1 &&
      Number.isInteger(shown.x) && Number.isInteger(shown.y)) {
    const png = await page.screenshot({ clip: { x: shown.x + r.x1, y: shown.y + r.y1, width, height },
                                        captureBeyondViewport: false });
    return pngRgb(Buffer.from(png));
  }
  const data = await page.evaluate(async (r, width, height) => {
    const d = await window.vantorelWeb.readPixels(r.x1, r.y1, width, height);
    let s = '';
    for (let i = 0; i < d.length; i += 4) s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
    return btoa(s);
  }, r, width, height);
  return Buffer.from(data, 'base64');
}

export async function waitFor(what, check, timeoutMs) {
  const end = Date.now() + timeoutMs;
  while (!(await check())) {
    if (Date.now() > end) assert.fail(`timed out waiting for ${what}`);
    await sleep(100);
  }
}
