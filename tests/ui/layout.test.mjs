// Both window layouts in both themes: nothing runs out of the window, the pictures are the
// real ones, and a screenshot of each is kept under build/ui-artifacts/.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  BIG, PANEL, animationsDone, morePolls, openPage, programAndBrowser, saveArtifact, waitFor, watchCalls,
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
  const brand = document.getElementById('brand').getBoundingClientRect();
  for (const badge of document.querySelectorAll('#badges .badge, #bigButton')) {
    const r = badge.getBoundingClientRect();
    if (!r.width) continue;
    const overlaps = r.left < brand.right && r.right > brand.left && r.top < brand.bottom && r.bottom > brand.top;
    if (overlaps) faults.push(name(badge) + ' overlaps the brand');
  }
  return faults;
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
