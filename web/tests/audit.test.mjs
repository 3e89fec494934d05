// Lighthouse's default (mobile) run of the page, and axe-core on the title: the page is quick,
// accessible, well made and findable. One run each, for CI's sake.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchChromium } from './chromium.mjs';
import lighthouse from 'lighthouse';
import { AxePuppeteer } from '@axe-core/puppeteer';

const url = process.env.VANTOREL_WEB_URL;
let browser;

before(async () => {
  ({ browser } = await launchChromium('vantorel-audit-'));
});

after(async () => { if (browser) await browser.close(); });

test('Lighthouse (mobile) and axe-core find nothing to fault', async () => {
  const { lhr } = await lighthouse(url, { port: Number(new URL(browser.wsEndpoint()).port),
                                          output: 'json', logLevel: 'error' });
  const scores = Object.fromEntries(Object.values(lhr.categories).map((c) => [c.id, Math.round(c.score * 100)]));
  console.log(`# Lighthouse ${lhr.lighthouseVersion}: ${JSON.stringify(scores)}`);
  const failed = Object.values(lhr.audits).filter((a) => a.score !== null && a.score < 0.9 &&
                                                       a.scoreDisplayMode !== 'informative');
  for (const a of failed) console.log(`#   ${a.id}: ${a.score} ${a.displayValue || ''}`);
  const metrics = ['first-contentful-paint', 'largest-contentful-paint', 'total-blocking-time',
                   'cumulative-layout-shift', 'speed-index', 'total-byte-weight'];
  console.log(`#   ${metrics.map((id) => `${id} ${lhr.audits[id].displayValue}`).join(', ')}`);
  assert.ok(scores.performance >= 98, `performance ${scores.performance}`);
  assert.equal(scores.accessibility, 100);
  assert.equal(scores['best-practices'], 100);
  assert.equal(scores.seo, 100);
  for (const id of ['total-byte-weight', 'uses-text-compression', 'uses-long-cache-ttl']) {
    assert.ok(lhr.audits[id].score >= 0.9, `${id}: ${lhr.audits[id].displayValue}`);
  }

  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  await page.goto(url);
  await page.waitForFunction(() => window.vantorelWeb && window.vantorelWeb.titleShownAt > 0, { timeout: 30000 });
  const { violations } = await new AxePuppeteer(page).analyze();
  assert.deepEqual(violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(', ')}`), []);
  await page.close();
});
