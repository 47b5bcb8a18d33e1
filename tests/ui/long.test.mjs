// Long mode (QUORVANE_UI_LONG=1): ten minutes of polling and redrawing every second must
// leave the script heap and the page's node count flat.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { Profile, Program, launchBrowser, openPage } from './harness.mjs';

const LONG = process.env.QUORVANE_UI_LONG === '1';
const MINUTES = Number(process.env.QUORVANE_UI_LONG_MINUTES || 10);

describe('long run', { skip: LONG ? false : 'set QUORVANE_UI_LONG=1 for the 10-minute run' }, () => {
  let profile;
  let program;
  let browser;

  before(async () => {
    profile = new Profile();
    program = await Program.start(profile);
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    await program?.stop();
    profile?.cleanup();
  });

  test(`${MINUTES} minutes of polling keep heap and DOM nodes flat`, { timeout: (MINUTES + 3) * 60000 }, async () => {
    const page = await browser.newPage();
    await page.addInitScript(() => { localStorage.setItem('geek', '1'); localStorage.setItem('tab', 'boost'); });
    await openPage(page, program);
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Performance.enable');
    const sample = async () => {
      await cdp.send('HeapProfiler.collectGarbage');
      const { metrics } = await cdp.send('Performance.getMetrics');
      const get = (name) => metrics.find((m) => m.name === name).value;
      // Live elements and activity lines tell a growing log (bounded) from a leak.
      const live = await page.evaluate(() => ({
        elements: document.getElementsByTagName('*').length,
        activity: document.querySelectorAll('.activity li').length,
      }));
      return { heap: get('JSHeapUsedSize'), nodes: get('Nodes'), listeners: get('JSEventListeners'), ...live };
    };
    // Let the first minute settle (caches, first drawings), then sample once a minute.
    await page.waitForTimeout(60000);
    const samples = [await sample()];
    for (let minute = 1; minute < MINUTES; minute++) {
      await page.waitForTimeout(60000);
      samples.push(await sample());
    }
    console.log('heap and nodes per minute:', JSON.stringify(samples));
    const first = samples[0];
    const last = samples.at(-1);
    const peakHeap = Math.max(...samples.map((s) => s.heap));
    assert.ok(last.heap <= first.heap * 1.25 + 512 * 1024,
      `heap grew from ${first.heap} to ${last.heap} bytes`);
    assert.ok(peakHeap <= first.heap * 1.5 + 1024 * 1024, `heap peaked at ${peakHeap} bytes`);
    assert.ok(last.nodes <= first.nodes + 50, `nodes grew from ${first.nodes} to ${last.nodes}`);
    assert.ok(last.listeners <= first.listeners, `listeners grew from ${first.listeners} to ${last.listeners}`);
    await page.close();
  });
});
