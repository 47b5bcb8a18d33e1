// Both window layouts in both themes: nothing runs out of the window, the pictures are the
// real ones, and a screenshot of each is kept under build/ui-artifacts/.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  BIG, PANEL, alterState, animationsDone, morePolls, openPage, programAndBrowser, saveArtifact, waitFor, watchCalls,
} from './harness.mjs';

// Elements that stick out of the window or of their scrolling area, and overlapping header parts.
function layoutFaults() {
  const faults = [];
  const name = (el) => el.tagName.toLowerCase() + (el.id ? '#' + el.id : '') +
    (el.className && typeof el.className === 'string' ? '.' + el.className.trim().split(/\s+/).join('.') : '');
  const doc = document.documentElement;
  if (doc.scrollWidth > doc.clientWidth) faults.push('the page scrolls sideways');
  if (doc.scrollHeight > doc.clientHeight) faults.push('the page scrolls up and down');
  const view = document.getElementById('view');
  if (view.scrollWidth > view.clientWidth) faults.push('the main area scrolls sideways');
  const vr = view.getBoundingClientRect();
  for (const el of document.querySelectorAll('#shell *')) {
    const r = el.getBoundingClientRect();
    if (!r.width || !r.height) continue;
    if (r.left < -0.5 || r.right > doc.clientWidth + 0.5) faults.push(name(el) + ' runs out of the window');
    if (view.contains(el) && el !== view && (r.left < vr.left - 0.5 || r.right > vr.right + 0.5)) {
      faults.push(name(el) + ' runs out of the main area');
    }
  }
  const meet = (a, b) => a.left < b.right - 0.5 && a.right > b.left + 0.5 && a.top < b.bottom - 0.5 && a.bottom > b.top + 0.5;
  const brand = document.getElementById('brand').getBoundingClientRect();
  const headerParts = [...document.querySelectorAll('#badges .badge, #bigButton')].filter((el) => el.offsetWidth);
  for (const badge of headerParts) {
    const r = badge.getBoundingClientRect();
    if (meet(r, brand)) faults.push(name(badge) + ' overlaps the brand');
    if (r.bottom > document.getElementById('header').getBoundingClientRect().bottom + 0.5) {
      faults.push(name(badge) + ' hangs out of the header');
    }
  }
  for (let i = 0; i < headerParts.length; i++) {
    for (let j = i + 1; j < headerParts.length; j++) {
      if (meet(headerParts[i].getBoundingClientRect(), headerParts[j].getBoundingClientRect())) {
        faults.push(name(headerParts[i]) + ' overlaps ' + name(headerParts[j]));
      }
    }
  }
  // Gauges, their titles and details stand apart.
  const gaugeParts = [...document.querySelectorAll('.gauges .gauge-title, .gauges .ring')];
  for (let i = 0; i < gaugeParts.length; i++) {
    for (let j = i + 1; j < gaugeParts.length; j++) {
      if (gaugeParts[i].closest('.gauge') === gaugeParts[j].closest('.gauge')) continue;
      if (meet(gaugeParts[i].getBoundingClientRect(), gaugeParts[j].getBoundingClientRect())) {
        faults.push(gaugeParts[i].textContent + ' overlaps ' + gaugeParts[j].textContent);
      }
    }
  }
  const wordmark = document.querySelector('#brand .wordmark').getBoundingClientRect();
  if (wordmark.width < 70 || wordmark.right > doc.clientWidth) faults.push('the app\'s name is cut');
  return faults;
}

// The number of lines the element's text takes.
function lines(selector) {
  const el = document.querySelector(selector);
  const range = document.createRange();
  range.selectNodeContents(el);
  return new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top))).size;
}

// The places of the page's fixed parts and of every tile.
function shellBoxes() {
  const box = (el) => { const r = el.getBoundingClientRect(); return [r.left, r.top, r.width, r.height].map(Math.round).join(','); };
  return {
    header: box(document.getElementById('header')),
    modes: box(document.getElementById('modes')),
    tiles: [...document.querySelectorAll('.tile')].map(box).join(' '),
  };
}

const PICTURES = {
  'img/icon.png': [256, 256], 'img/Wordmark-orange.png': [598, 235],
  'img/ModeSimple.png': [413, 188], 'img/ModeGeek.png': [507, 188],
  'img/TabBoost.png': [380, 290], 'img/TabVRAM.png': [380, 290],
  'img/TabDisk.png': [380, 290], 'img/TabNetwork.png': [380, 290],
};

describe('layouts', () => {
  let profile;
  let program;
  let browser;
  programAndBrowser((r) => ({ profile, program, browser } = r));

  for (const [layout, size, big] of [['panel', PANEL, false], ['big', BIG, true]]) {
    for (const theme of ['dark', 'light']) {
      test(`${layout} window ${size.width} × ${size.height}, ${theme} theme`, async () => {
        const page = await browser.newPage(size, theme);
        const calls = watchCalls(page);
        await openPage(page, program, { big });
        const state = await program.state();
        const wanted = state.theme && typeof state.theme.dark === 'boolean'
          ? (state.theme.dark ? 'dark' : 'light') : theme;
        assert.equal(await page.getAttribute('html', 'data-theme'), wanted);

        // Every picture is the real one, at its full size.
        const sizes = await page.evaluate(async (srcs) => {
          const out = {};
          for (const src of srcs) {
            const img = document.querySelector(`img[src="${src}"]`);
            if (img && !img.complete) await new Promise((r) => img.addEventListener('load', r, { once: true }));
            out[src] = img ? [img.naturalWidth, img.naturalHeight] : null;
          }
          return out;
        }, Object.keys(PICTURES));
        assert.deepEqual(sizes, PICTURES);

        assert.deepEqual(await page.evaluate(layoutFaults), []);

        if (big) {
          assert.equal(await page.title(), 'Quorvane+\u00a0');
          assert.equal(await page.isVisible('#bigButton'), false, 'no big-window button in the big window');
          const left = await page.evaluate(() => ['header', 'modes', 'modeCaption', 'tabs', 'footer']
            .map((id) => document.getElementById(id).getBoundingClientRect().right));
          assert.ok(left.every((r) => r <= 268.5), 'the left column is 268 px wide: ' + left);
          const view = await page.evaluate(() => document.getElementById('view').getBoundingClientRect().toJSON());
          assert.ok(view.left >= 268 && view.right <= size.width + 0.5);
          const tiles = await page.evaluate(() => [...document.querySelectorAll('.tile')]
            .map((t) => Math.round(t.getBoundingClientRect().top)));
          assert.equal(new Set(tiles).size, 2, 'the tiles stand in two rows');
        } else {
          assert.equal(await page.title(), 'Quorvane+');
          assert.equal(await page.isVisible('#bigButton'), true);
          const tiles = await page.evaluate(() => [...document.querySelectorAll('.tile')]
            .map((t) => Math.round(t.getBoundingClientRect().top)));
          assert.equal(new Set(tiles).size, 1, 'the tiles stand in one row');
        }

        // The page does not move when it is drawn again.
        const boxes = () => page.evaluate(() => ['header', 'modes', 'tabs', 'view', 'footer']
          .map((id) => JSON.stringify(document.getElementById(id).getBoundingClientRect())));
        const first = await boxes();
        // Two answers drawn at least: the page has been drawn again since.
        await morePolls(calls, 3);
        assert.deepEqual(await boxes(), first);

        await page.screenshot({ path: saveArtifact(`${layout}-${theme}.png`) });
        await page.click('#brand');
        await page.locator('.dialog.about').waitFor();
        await animationsDone(page);
        assert.deepEqual(await page.evaluate(layoutFaults), []);
        await page.screenshot({ path: saveArtifact(`${layout}-${theme}-about.png`) });
        await page.close();
      });
    }
  }

  test('the big window given only a panel\'s width lays out like the panel', async () => {
    const page = await browser.newPage(PANEL);
    await openPage(page, program, { big: true });
    await animationsDone(page);
    assert.deepEqual(await page.evaluate(layoutFaults), []);
    const tiles = await page.evaluate(() => [...document.querySelectorAll('.tile')]
      .map((t) => Math.round(t.getBoundingClientRect().top)));
    assert.equal(new Set(tiles).size, 1, 'the tiles stand in one row');
    assert.equal(await page.isVisible('#bigButton'), false);
    await page.screenshot({ path: saveArtifact('big-narrow.png') });
    await page.close();
  });

  for (const [layout, size, big] of [['panel', PANEL, false], ['big', BIG, true]]) {
    test(`nothing moves between tabs and modes in the ${layout} window`, async () => {
      const page = await browser.newPage(size);
      // The dock is there on the Boost tab: a target to boost, whatever this machine runs.
      await alterState(page, (doc) => {
        if (!doc.boost) return;  // another tab's section
        doc.boost.target = { key: 'k.a', name: 'Blender', icon: '', working: true, runsOn: 'Runs on the CPU',
          cpu: 30, memGB: 3.4, manual: false, processes: 1 };
      });
      await openPage(page, program, { big });
      await page.click('[data-tab="boost"]');
      await page.locator('#dock:not([hidden])').waitFor();
      await animationsDone(page);
      const first = await page.evaluate(shellBoxes);
      for (const step of ['[data-tab="vram"]', '[data-tab="disk"]', '[data-tab="network"]', '[data-tab="boost"]',
        '[data-mode="geek"]', '[data-mode="simple"]']) {
        await page.click(step);
        await animationsDone(page);
        assert.deepEqual(await page.evaluate(shellBoxes), first, 'after ' + step);
      }
      await page.close();
    });
  }

  test('a crowded header, a long app name and the watching caption keep their lines', async () => {
    const page = await browser.newPage(PANEL);
    await openPage(page, program);
    const plainHeader = (await page.evaluate(shellBoxes)).header;
    await page.close();

    const crowded = await browser.newPage(PANEL);
    await alterState(crowded, (doc) => {
      doc.isAdmin = true;
      if (!doc.boost) return;
      doc.boost.active = true;
      doc.boost.ollama = Object.assign({}, doc.boost.ollama, { running: true });
      doc.boost.target = { key: 'k.a', name: 'A rather long application name (Helper Process for Rendering)',
        icon: '', working: true, runsOn: 'Runs on the CPU', cpu: 30, memGB: 3.4, manual: false, processes: 3 };
    });
    await openPage(crowded, program);
    await crowded.locator('#badges .badge.admin').waitFor();
    assert.equal(await crowded.locator('#badges .badge').count(), 3);
    assert.deepEqual(await crowded.evaluate(layoutFaults), []);
    assert.equal((await crowded.evaluate(shellBoxes)).header, plainHeader, 'the header keeps its size');
    assert.deepEqual(await crowded.evaluate(() => [...document.querySelectorAll('#badges .badge')]
      .map((b) => b.getClientRects().length === 1 && b.scrollWidth <= b.clientWidth + 1)), [true, true, true],
    'every badge on one line, uncut');
    assert.equal(await crowded.evaluate(lines, '.app-mem'), 1, 'the memory figure stays on one line');
    assert.equal(await crowded.textContent('.app-mem'), '3.4 GB');
    await crowded.screenshot({ path: saveArtifact('panel-crowded.png') });
    await crowded.close();

    const watching = await browser.newPage(PANEL);
    await alterState(watching, (doc) => {
      if (!doc.boost) return;
      doc.boost.active = false;
      doc.boost.autopilot = Object.assign({}, doc.boost.autopilot, { enabled: true });
    });
    await openPage(watching, program);
    assert.equal(await watching.textContent('#caption-boost'), 'AI Boost · watching');
    // Where the caption breaks, the dot stays with "AI Boost".
    const sameLine = await watching.evaluate(() => {
      const text = document.getElementById('caption-boost');
      const walker = document.createTreeWalker(text, NodeFilter.SHOW_TEXT);
      const tops = {};
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        for (const word of ['Boost', '·', 'watching']) {
          const at = node.data.indexOf(word);
          if (at < 0) continue;
          const range = document.createRange();
          range.setStart(node, at);
          range.setEnd(node, at + word.length);
          tops[word] = Math.round(range.getClientRects()[0].top);
        }
      }
      return tops.Boost === tops['·'];
    });
    assert.ok(sameLine, 'no line starts with the dot');
    await watching.close();
  });

  test('the big-window button asks for the big window', async () => {
    const page = await browser.newPage();
    const posted = [];
    page.on('request', (r) => { if (r.url().endsWith('/api/action')) posted.push(JSON.parse(r.postData())); });
    await openPage(page, program);
    await page.click('#bigButton');
    await waitFor(() => posted.length === 1, { message: 'the action' });
    assert.deepEqual(posted, [{ action: 'app.bigWindow' }]);
    await page.close();
  });
});
