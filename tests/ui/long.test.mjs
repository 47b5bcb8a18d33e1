// Long mode (QUORVANE_UI_LONG=1): ten minutes of polling and redrawing every second must
// leave the script heap and the page's node count flat.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { openPage, programAndBrowser } from './harness.mjs';

const LONG = process.env.QUORVANE_UI_LONG === '1';
const MINUTES = Number(process.env.QUORVANE_UI_LONG_MINUTES || 10);

describe('long run', { skip: LONG ? false : 'set QUORVANE_UI_LONG=1 for the 10-minute run' }, () => {
  let profile;
  let program;
  let browser;
  programAndBrowser((r) => ({ profile, program, browser } = r));

  test(`${MINUTES} minute${MINUTES === 1 ? '' : 's'} of polling keep heap and DOM nodes flat`, { timeout: (MINUTES + 3) * 60000 }, async () => {
    const page = await browser.newPage();
    await page.addInitScript(() => { localStorage.setItem('geek', '1'); localStorage.setItem('tab', 'boost'); });
    await openPage(page, program);
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Performance.enable');
    const sample = async () => {
      // Twice, with a pause: freed nodes are swept lazily after a collection.
      await cdp.send('HeapProfiler.collectGarbage');
      await page.waitForTimeout(500);
      await cdp.send('HeapProfiler.collectGarbage');
      const { metrics } = await cdp.send('Performance.getMetrics');
      const get = (name) => metrics.find((m) => m.name === name).value;
      // The nodes in the document grow with what it shows (the activity log holds up to
      // 60 lines); nodes alive outside it are what a leak leaves behind.
      const live = await page.evaluate(() => {
        const walker = document.createTreeWalker(document, NodeFilter.SHOW_ALL);
        let count = 1;
        while (walker.nextNode()) count++;
        return { inDocument: count, activity: document.querySelectorAll('.activity li').length };
      });
      const nodes = get('Nodes');
      return { heap: get('JSHeapUsedSize'), nodes, detached: nodes - live.inDocument,
               listeners: get('JSEventListeners'), ...live };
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
    // Each redraw builds the new markup as a detached tree the size of the document, and
    // the last one may not be swept yet, so the nodes outside the document follow the
    // document's size (which grows with the activity log up to its 60 lines); a leak
    // keeps adding to them. A late sweep can leave one
    // sample high, so the best of the last three counts.
    const settled = Math.min(...samples.slice(-3).map((s) => s.detached));
    assert.ok(settled <= last.inDocument + 100,
      `nodes outside the document (${settled}) outgrew the document (${last.inDocument})`);
    // Once the log stops growing, nothing else may.
    const steady = samples.filter((s) => s.activity === last.activity && s.inDocument <= last.inDocument + 20);
    if (steady.length >= 2) {
      assert.ok(settled <= steady[0].detached + 50, `detached nodes grew from ${steady[0].detached} to ${settled}`);
      assert.ok(last.nodes <= steady[0].nodes + 50, `nodes grew from ${steady[0].nodes} to ${last.nodes}`);
    }
    assert.ok(last.activity <= 60, `the activity log shows ${last.activity} lines`);
    assert.ok(last.listeners <= first.listeners, `listeners grew from ${first.listeners} to ${last.listeners}`);
    await page.close();
  });
});
