// The music and the drawing: the soundfont comes after the title and the music waits for it;
// what the page costs while the machine stands on screen with the marquee scrolling and the
// music playing (the page's main thread and all of the browser's processes over 20 s); the
// canvas updates against the display's frames and their size; no deprecation warning from the
// browser. Uses a browser and profile of its own; scripts/test-web gives the address.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { launchChromium, readCanvas, sleep, waitFor } from './chromium.mjs';

const url = process.env.VANTOREL_WEB_URL;
const titleRgb = fs.readFileSync(process.env.VANTOREL_TITLE_RGB);
const CLOCK_TICKS = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));
// The marquee's window on the machine: the only part that changes while the machine is idle.
const MARQUEE_AREA = 640 * 50;

let browser, page, cdp;
const warnings = [];  // the browser's deprecation notices, however it reports them

before(async () => {
  ({ browser } = await launchChromium('vantorel-perf-', { viewport: { width: 800, height: 600 } }));
  page = await browser.newPage();
  cdp = await page.createCDPSession();
  cdp.on('Log.entryAdded', ({ entry }) => {
    if (entry.source === 'deprecation' || /deprecat/i.test(entry.text)) warnings.push(entry.text);
  });
  cdp.on('Audits.issueAdded', ({ issue }) => {
    if (issue.code === 'DeprecationIssue') warnings.push(JSON.stringify(issue.details));
  });
  page.on('console', (m) => { if (/deprecat/i.test(m.text())) warnings.push(m.text()); });
  await cdp.send('Log.enable');
  await cdp.send('Audits.enable');
  await cdp.send('Performance.enable');
});

after(async () => { if (browser) await browser.close(); });

const canvasRgb = () => readCanvas(page);

function procStat(path) {
  const stat = fs.readFileSync(path, 'utf8');
  // The fields after the command's name, which may itself hold spaces and parentheses.
  const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return { parent: f[1], seconds: (Number(f[11]) + Number(f[12])) / CLOCK_TICKS };
}

// The browser's processes, its own and every one below it, with their processor time.
function browserProcesses() {
  const stats = new Map();
  for (const pid of fs.readdirSync('/proc').filter((n) => /^\d+$/.test(n))) {
    try { stats.set(pid, procStat(`/proc/${pid}/stat`)); } catch { /* ended */ }
  }
  const root = String(browser.process().pid), found = [];
  for (const pid of stats.keys()) {
    for (let p = pid; p && p !== '0'; p = stats.get(p)?.parent) {
      if (p === root) { found.push({ pid, seconds: stats.get(pid).seconds }); break; }
    }
  }
  return found;
}

// Processor time of all of them, and of each renderer's main thread, in seconds.
function cpuSeconds() {
  const processes = browserProcesses(), main = {};
  for (const { pid } of processes) {
    try {
      if (!fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer')) continue;
      main[pid] = procStat(`/proc/${pid}/task/${pid}/stat`).seconds;
    } catch { /* ended */ }
  }
  return { all: processes.reduce((sum, p) => sum + p.seconds, 0), main };
}

async function metrics() {
  return Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
}

test('the soundfont is fetched after the title; the music asked for before it starts with it', async () => {
  // The soundfont's answer is held back, so the game asks for its music well before it is there.
  const HELD_MS = 3000;
  await page.setRequestInterception(true);
  page.on('request', (r) => {
    if (r.url().endsWith('.sf2')) setTimeout(() => r.continue(), HELD_MS);
    else r.continue();
  });
  await page.goto(url, { waitUntil: 'load' });
  await waitFor('the title', async () => (await canvasRgb()).equals(titleRgb), 30000);
  const box = await (await page.$('#canvas')).boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  assert.equal(await page.evaluate(() => window.vantorelWeb.music.ready), false, 'no soundfont yet');
  await waitFor('music', () => page.evaluate(() => window.vantorelWeb.audio.peak > 0.01), 20000);
  const times = await page.evaluate(() => ({ title: window.vantorelWeb.titleShownAt,
                                            soundfont: window.vantorelWeb.music.soundfontAskedAt }));
  console.log(`# title drawn at ${times.title.toFixed(0)} ms, soundfont asked for at ${times.soundfont.toFixed(0)} ms`);
  assert.ok(times.title > 0 && times.soundfont >= times.title, 'the soundfont comes after the title');
  await page.setRequestInterception(false);
});

// The goal is 3 % of a core. With the canvas drawn and presented by the frames' worker the
// page measures 2.8-3.4 % beside other busy work and 2.9-3.2 % beside a build on 8 cores: a
// wake-up, the game's step and one transfer each display frame are left. The two messages a
// frame alone (a page that does nothing else) cost 1.2-2.0 %, the game's resume through
// Asyncify about 2 % of the page's time. The bound stays above what a busy 2-core machine
// measures; it keeps what was won: the synthesiser on the main thread and a page drawing every
// timer cost 13-16 %.
test('machine on screen, marquee and music: the main thread under 6 % of a core over 20 s', async () => {
  await sleep(2000);  // the machine's first drawing is done; the marquee runs

  const a = await metrics(), cpuA = cpuSeconds();
  await sleep(20000);
  const b = await metrics(), cpuB = cpuSeconds();
  const seconds = b.Timestamp - a.Timestamp;
  const main = (b.TaskDuration - a.TaskDuration) / seconds;
  const all = (cpuB.all - cpuA.all) / seconds;
  // The page's renderer is the busiest one.
  const mainCpu = Math.max(...Object.keys(cpuB.main).map((pid) => cpuB.main[pid] - (cpuA.main[pid] ?? 0))) /
                  seconds;
  console.log(`# machine with marquee and music, ${seconds.toFixed(1)} s: main thread ` +
              `${(main * 100).toFixed(2)} % of a core busy (processor time ${(mainCpu * 100).toFixed(2)} %); ` +
              `all browser processes ${(all * 100).toFixed(2)} %`);
  assert.ok(await page.evaluate(() => window.vantorelWeb.audio.musicPeak > 0.001), 'the music still plays');
  assert.ok(main < 0.06, `main thread busy ${(main * 100).toFixed(2)} %`);
});

// The game sleeps between the marquee's steps: a wait with time left at a display frame goes
// on to a later one, so the game is resumed (and steps) once a frame at most.
test('the canvas is updated and the game resumed at most once a display frame, only where the marquee moves', async () => {
  const counts = await page.evaluate(() => new Promise((resolve) => {
    const web = window.vantorelWeb, frames0 = web.frames, pixels0 = web.pixelsPut, resumes0 = web.resumes;
    let displayFrames = 0;
    const end = performance.now() + 2000;
    (function tick(now) {
      if (now < end) { displayFrames++; requestAnimationFrame(tick); return; }
      resolve({ displayFrames, updates: web.frames - frames0, pixels: web.pixelsPut - pixels0,
                resumes: web.resumes - resumes0 });
    })(performance.now());
  }));
  console.log(`# in 2 s: ${counts.displayFrames} display frames, ${counts.resumes} resumes of the game, ` +
              `${counts.updates} canvas updates, ${Math.round(counts.pixels / Math.max(1, counts.updates))} pixels each`);
  assert.ok(counts.updates > 10, 'the marquee moves');
  assert.ok(counts.updates <= counts.displayFrames + 1, 'no more updates than display frames');
  assert.ok(counts.resumes <= counts.displayFrames + 1, 'no more resumes than display frames');
  assert.ok(counts.pixels <= counts.updates * MARQUEE_AREA, 'updates no larger than the marquee');
});

test('the browser reports no deprecated feature', () => {
  assert.deepEqual(warnings, []);
});
