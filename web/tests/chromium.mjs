// What the page tests share: Debian's Chromium started headless on a profile of its own, the
// canvas read back as RGB bytes, and a wait for a condition.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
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

// A rectangle of the page's canvas (bounds inclusive) as RGB bytes.
export async function readCanvas(page, r = { x1: 0, x2: 639, y1: 0, y2: 479 }) {
  const data = await page.evaluate((r) => {
    const c = document.getElementById('canvas');
    const d = c.getContext('2d').getImageData(r.x1, r.y1, r.x2 - r.x1 + 1, r.y2 - r.y1 + 1).data;
    let s = '';
    for (let i = 0; i < d.length; i += 4) s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
    return btoa(s);
  }, r);
  return Buffer.from(data, 'base64');
}

export async function waitFor(what, check, timeoutMs) {
  const end = Date.now() + timeoutMs;
  while (!(await check())) {
    if (Date.now() > end) assert.fail(`timed out waiting for ${what}`);
    await sleep(100);
  }
}
