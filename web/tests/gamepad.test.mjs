// The web version played from a gamepad in headless Chromium: the page's Gamepad API is given
// a pad of the standard layout whose buttons the test presses. Start leaves the title, the
// d-pad does nothing, A spins and the meters change, as Enter does. scripts/test-web provides
// the page's address.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { launchChromium, readCanvas, sleep } from './chromium.mjs';

const url = process.env.VANTOREL_WEB_URL;
const METERS = { x1: 439, x2: 491, y1: 266, y2: 414 };
const BUTTON = { A: 0, START: 9, UP: 12 };   // the standard layout's numbers

let browser, page, profile;

before(async () => {
  // A profile of its own: a fresh bankroll.
  ({ browser, profile } = await launchChromium('vantorel-pad-', { viewport: { width: 800, height: 600 } }));
  page = await browser.newPage();
  // One connected pad; the test sets its buttons' pressed flags.
  await page.evaluateOnNewDocument(() => {
    const pad = { id: 'test pad', index: 0, connected: true, mapping: 'standard', timestamp: 0,
                  axes: [0, 0, 0, 0],
                  buttons: Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 })) };
    window.testPad = pad;
    Object.defineProperty(Navigator.prototype, 'getGamepads', { value: () => [pad, null, null, null] });
  });
});

after(async () => {
  if (browser) await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
});

async function meters() {
  return (await readCanvas(page, METERS)).toString('base64');
}

// Holds a button for a while (the game looks at the pads when it looks at its queue), then
// lets go.
async function press(button, holdMs = 400) {
  await page.evaluate((b) => { window.testPad.buttons[b].pressed = true; window.testPad.buttons[b].value = 1; }, button);
  await sleep(holdMs);
  await page.evaluate((b) => { window.testPad.buttons[b].pressed = false; window.testPad.buttons[b].value = 0; }, button);
  await sleep(300);
}

async function settledMeters(quietMs, timeoutMs) {
  const end = Date.now() + timeoutMs;
  let last = await meters(), since = Date.now();
  while (Date.now() < end) {
    await sleep(100);
    const now = await meters();
    if (now !== last) { last = now; since = Date.now(); }
    if (Date.now() - since >= quietMs) return last;
  }
  assert.fail('the meters never settled');
}

test('a gamepad leaves the title, its d-pad does nothing, A spins and the meters change', async () => {
  await page.goto(url);
  await page.waitForFunction(() => window.vantorelWeb && window.vantorelWeb.frames > 0, { timeout: 30000 });
  // The browser tells the page of the pad, as it does once one is plugged in or pressed.
  await page.evaluate(() => window.dispatchEvent(new Event('gamepadconnected')));
  await sleep(1000);
  const title = await meters();
  await press(BUTTON.START);
  const machine = await settledMeters(1000, 10000);
  assert.notEqual(machine, title, 'Start left the title');
  await press(BUTTON.UP);
  assert.equal(await settledMeters(1000, 5000), machine, 'the d-pad changed the meters');
  await press(BUTTON.A);
  // The spin takes a few seconds; a long payout counts on a while.
  await sleep(3000);
  const after = await settledMeters(2000, 60000);
  assert.notEqual(after, machine, 'A did not change the meters');
});
