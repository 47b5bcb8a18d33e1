// The page shell against the real program: token, tabs and modes, settings, dialogs,
// polling, the in-place update and the page's own formats.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  alterState, launchBrowser, openPage, programAndBrowser, viewText, waitFor, watchCalls,
} from './harness.mjs';

// A boost target and two apps to choose from, whatever this machine runs.
function withTarget(doc) {
  if (!doc.boost) return;  // another tab's section
  Object.assign(doc.boost, {
    active: false,
    target: { key: 'k.blender', name: 'Blender', icon: '', working: true, runsOn: 'Runs on the CPU', cpu: 30,
      memGB: 3.4, manual: false, processes: 1 },
    choices: [{ key: 'k.blender', name: 'Blender' }, { key: 'k.ollama', name: 'Ollama' }],
  });
}

// What has the keyboard focus: its text or label, and whether it is inside a menu or dialog.
function focused() {
  const el = document.activeElement;
  return {
    text: (el.getAttribute('aria-label') || el.textContent || '').trim(),
    id: el.id,
    inside: !!el.closest('.dialog, .menu'),
  };
}

describe('page shell', () => {
  let profile;
  let program;
  let browser;
  programAndBrowser((r) => ({ profile, program, browser } = r));

  test('the page gets its state only with the token from its own address', async () => {
    const page = await browser.newPage();
    const calls = watchCalls(page);
    await page.goto(program.origin + '/');
    await waitFor(async () => (await viewText(page)).includes("Quorvane+ isn't running."),
      { message: 'the offline text on a page without a token' });
    // No state ever arrives to say which system this is: the browser's own system says it.
    assert.match(await viewText(page),
      /Start it again from the applications menu or its icon, then this window reconnects\./);
    assert.equal(await page.locator('#note').textContent(), '', 'nothing drawn from a state');
    assert.ok(calls.polls.length >= 1);
    assert.ok(calls.polls.every((p) => p.token === ''), 'an empty token is sent');
    await page.close();

    const good = await browser.newPage();
    const goodCalls = watchCalls(good);
    await openPage(good, program);
    const state = await program.state();
    assert.equal(await good.locator('#note').textContent(), 'v' + state.version);
    assert.ok(goodCalls.polls.every((p) => p.token === program.token), 'every poll carries the token');
    assert.doesNotMatch(await viewText(good), /isn't running/);
    await good.close();
  });

  test('the tab and the mode are kept across reloads; nothing else is', async () => {
    const page = await browser.newPage();
    const calls = watchCalls(page);
    await openPage(page, program);
    await page.evaluate(() => localStorage.clear());
    await page.reload();
    await page.waitForFunction(() => /^v/.test(document.getElementById('note').textContent));

    assert.equal(await page.getAttribute('[data-tab="boost"]', 'class'), 'tile on');
    assert.match(await page.getAttribute('[data-mode="simple"]', 'class'), /\bon\b/);
    assert.equal(await page.textContent('#modeCaption'), 'Simple: just the essentials – Autopilot does the rest.');

    await page.click('[data-tab="vram"]');
    await page.click('[data-mode="geek"]');
    assert.equal(await page.textContent('#modeCaption'), 'Geek: every detail and setting.');
    await waitFor(() => calls.polls.some((p) => p.tab === 'vram'), { message: 'a poll for the VRAM tab' });
    await waitFor(async () => /AI models on this PC/.test(await viewText(page)),
      { message: 'the VRAM tab drawn from its section' });

    const before = calls.polls.length;
    await page.reload();
    await page.waitForFunction(() => /^v/.test(document.getElementById('note').textContent));
    assert.match(await page.getAttribute('[data-tab="vram"]', 'class'), /\bon\b/);
    assert.doesNotMatch(await page.getAttribute('[data-tab="boost"]', 'class'), /\bon\b/);
    assert.match(await page.getAttribute('[data-mode="geek"]', 'class'), /\bon\b/);
    assert.doesNotMatch(await page.getAttribute('[data-mode="simple"]', 'class'), /\bon\b/);
    assert.equal(await page.textContent('#modeCaption'), 'Geek: every detail and setting.');
    assert.equal(calls.polls[before].tab, 'vram', 'the first poll after the reload asks for the kept tab');
    assert.deepEqual(await page.evaluate(() => [localStorage.getItem('tab'), localStorage.getItem('geek')]), ['vram', '1']);

    // Unreadable stored values fall back to the defaults.
    await page.evaluate(() => { localStorage.setItem('tab', 'nonsense'); localStorage.setItem('geek', 'yes'); });
    await page.reload();
    await page.waitForFunction(() => /^v/.test(document.getElementById('note').textContent));
    assert.match(await page.getAttribute('[data-tab="boost"]', 'class'), /\bon\b/);
    assert.match(await page.getAttribute('[data-mode="simple"]', 'class'), /\bon\b/);
    await page.close();
  });

  test('the palette button and the About switches change settings.json', async () => {
    await program.action('setting.set', { key: 'matchWallpaper', value: false });
    assert.equal(profile.settings().matchWallpaper, false);

    const page = await browser.newPage();
    const calls = watchCalls(page);
    await openPage(page, program);

    await page.click('#palette');
    await waitFor(() => profile.settings().matchWallpaper === true, { message: 'matchWallpaper true on disk' });
    assert.deepEqual(calls.actions.at(-1).body, { action: 'setting.set', key: 'matchWallpaper', value: true });
    assert.equal(calls.actions.at(-1).token, program.token);

    await page.click('#brand');
    const about = page.locator('.dialog.about');
    await about.waitFor();
    const state = await program.state();
    assert.match(await about.innerText(), new RegExp(`Version ${state.version} for ${state.platform.system}`));
    const autoUpdate = about.locator('input[name="autoUpdate"]');
    assert.equal(await autoUpdate.isChecked(), true, 'on while the state has no update section');
    const before = profile.settings().autoUpdateOff;
    assert.equal(before, false);

    await about.locator('label.row', { hasText: 'Install updates automatically' }).click();
    await waitFor(() => profile.settings().autoUpdateOff === true, { message: 'autoUpdateOff true on disk' });
    assert.deepEqual(calls.actions.at(-1).body, { action: 'setting.set', key: 'autoUpdate', value: false });

    await about.locator('label.row', { hasText: 'Install updates automatically' }).click();
    await waitFor(() => profile.settings().autoUpdateOff === false, { message: 'autoUpdateOff false on disk' });

    await page.keyboard.press('Escape');
    await page.locator('#overlay').waitFor({ state: 'hidden' });
    await page.close();
  });

  test('a confirmation is cancelled by Cancel, the dim layer and Escape, and sends nothing', async () => {
    const page = await browser.newPage();
    const calls = watchCalls(page);
    await openPage(page, program);

    const ways = [
      () => page.click('.dialog [data-act="ui.cancel"]'),
      () => page.mouse.click(10, 10),
      () => page.keyboard.press('Escape'),
    ];
    for (const cancel of ways) {
      await page.click('#quit');
      const dialog = page.locator('.dialog.confirm');
      await dialog.waitFor();
      assert.equal(await dialog.locator('h2').textContent(), 'Quit Quorvane+?');
      assert.equal(await dialog.locator('p').textContent(),
        'Boost turns off and everything goes back to normal. Autopilot stops watching until you open the app again.');
      assert.deepEqual(await dialog.locator('button').allTextContents(), ['Cancel', 'Quit']);
      await dialog.click({ position: { x: 20, y: 20 } });  // a click inside does not cancel
      assert.ok(await dialog.isVisible());
      await cancel();
      await page.locator('#overlay').waitFor({ state: 'hidden' });
    }
    assert.equal(calls.actions.length, 0);
    assert.ok(program.running);
    await page.close();
  });

  test('dialogs work from the keyboard: named, focus on a safe button, Tab kept inside, focus returned', async () => {
    const page = await browser.newPage();
    const calls = watchCalls(page);
    await openPage(page, program);

    // Enter on Quit, then Enter again: the second lands on Cancel, never on Quit.
    await page.focus('#quit');
    await page.keyboard.press('Enter');
    const dialog = page.getByRole('dialog', { name: 'Quit Quorvane+?' });
    await dialog.waitFor();
    assert.deepEqual(await page.evaluate(focused), { text: 'Cancel', id: '', inside: true });
    for (const key of ['Tab', 'Tab', 'Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab']) {
      await page.keyboard.press(key);
      assert.equal((await page.evaluate(focused)).inside, true, key + ' left the dialog');
    }
    await page.focus('.dialog [data-act="ui.cancel"]');
    await page.keyboard.press('Enter');
    await page.locator('#overlay').waitFor({ state: 'hidden' });
    assert.equal((await page.evaluate(focused)).id, 'quit', 'the focus is back on Quit');
    assert.deepEqual(calls.actions, []);
    assert.ok(program.running);

    // The About dialog: named, the focus on Close, Escape closes it and gives the focus back.
    await page.focus('#brand');
    await page.keyboard.press('Enter');
    await page.getByRole('dialog', { name: 'About Quorvane+' }).waitFor();
    assert.deepEqual(await page.evaluate(focused), { text: 'Close', id: '', inside: true });
    await page.keyboard.press('Escape');
    await page.locator('#overlay').waitFor({ state: 'hidden' });
    assert.equal((await page.evaluate(focused)).id, 'brand');
    await page.close();
  });

  test('menus work from the keyboard: arrows move, Tab stays, Escape gives the focus back', async () => {
    const page = await browser.newPage();
    const calls = watchCalls(page);
    await alterState(page, withTarget);
    await openPage(page, program);
    const chevron = '.chevron[data-menu="target"]';
    await page.locator(chevron).waitFor();

    await page.focus(chevron);
    await page.keyboard.press('Enter');
    await page.getByRole('menu', { name: 'Pick which app to boost' }).waitFor();
    const at = async () => (await page.evaluate(focused)).text;
    assert.equal(await at(), 'Pick automatically', 'the ticked entry has the focus');
    const moves = [['ArrowDown', 'Blender'], ['ArrowDown', 'Ollama'], ['ArrowDown', 'Pick automatically'],
      ['ArrowUp', 'Ollama'], ['Home', 'Pick automatically'], ['End', 'Ollama'], ['Tab', 'Pick automatically'],
      ['Shift+Tab', 'Ollama']];
    for (const [key, want] of moves) {
      await page.keyboard.press(key);
      assert.equal(await at(), want, 'after ' + key);
    }
    await page.keyboard.press('Escape');
    await page.locator('#overlay').waitFor({ state: 'hidden' });
    assert.equal(await page.evaluate((s) => document.activeElement === document.querySelector(s), chevron), true);
    assert.deepEqual(calls.actions, []);

    await page.keyboard.press('Enter');
    await page.locator('.menu').waitFor();
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await waitFor(() => calls.actions.length === 1, { message: 'the chosen entry posted' });
    assert.deepEqual(calls.actions[0].body, { action: 'target.choose', key: 'k.blender' });
    await page.close();
  });

  test('texts name this system\'s own helpers and menus', async () => {
    const page = await browser.newPage();
    await openPage(page, program);
    await page.click('[data-mode="geek"]');
    const fold = page.locator('[data-fold="settings"]');
    await fold.waitFor();
    await fold.click();
    const tip = await page.locator('label.row:has(input[name="pauseHelpers"])').getAttribute('title');
    assert.equal(tip, 'Dropbox, Nextcloud, file search, updaters… while boosting');
    await page.close();
  });

  test('actions and tab changes poll at once; the timer keeps 1 s, and 1.5 s on the Disk tab', async () => {
    // The page's timers run on a clock that stands until the test moves it; requests stay real.
    // The clock belongs to the whole browser, so this test has a browser of its own.
    const own = await launchBrowser();
    const page = await own.newPage();
    await page.clock.install({ time: new Date('2030-01-01T09:00:00') });
    await page.clock.pauseAt(new Date('2030-01-01T09:00:01'));
    const calls = watchCalls(page);
    await page.goto(program.url);
    const settled = async (n) => waitFor(() => calls.answered >= n && calls.polls.length === n,
      { message: `${n} answered polls` });

    await settled(1);
    await page.waitForTimeout(300);
    assert.equal(calls.polls.length, 1, 'no poll while the page clock stands');

    await page.click('[data-tab="disk"]');
    await settled(2);
    assert.equal(calls.polls[1].tab, 'disk');

    await page.click('#palette');
    await settled(3);
    assert.ok(calls.actions.length === 1 && calls.actions[0].at <= calls.polls[2].at, 'the poll follows the action');

    await page.clock.runFor(1499);
    await page.waitForTimeout(200);
    assert.equal(calls.polls.length, 3, 'the Disk tab waits 1.5 s');
    await page.clock.runFor(1);
    await settled(4);

    await page.click('[data-tab="boost"]');
    await settled(5);
    await page.clock.runFor(999);
    await page.waitForTimeout(200);
    assert.equal(calls.polls.length, 5, 'other tabs wait 1 s');
    await page.clock.runFor(1);
    await settled(6);
    await own.close();
  });

  test('redrawing keeps the same nodes and the page does not grow', async () => {
    const page = await browser.newPage();
    const calls = watchCalls(page);
    // Every poll still reaches the program, but answers with its first document: what is
    // measured is the redraw, not this machine's apps coming and going meanwhile.
    let first = null;
    await page.route('**/api/state?*', async (route) => {
      const reply = await route.fetch();
      first ??= await reply.text();
      await route.fulfill({ response: reply, body: first });
    });
    await openPage(page, program);
    await waitFor(() => calls.answered >= 3, { message: 'three polls' });
    const nodes = () => page.evaluate(() => document.getElementsByTagName('*').length);
    await page.evaluate(() => { window.__kept = [...document.querySelectorAll('#view *, #badges *')]; });
    const before = await nodes();
    const seen = calls.answered;
    await waitFor(() => calls.answered >= seen + 8, { timeout: 20000, message: 'eight more polls' });
    assert.equal(await nodes(), before, 'the element count stays the same');
    assert.ok(await page.evaluate(() => window.__kept.length > 0 && window.__kept.every((n) => n.isConnected)),
      'every element drawn earlier is still the one in the page');
    await page.close();
  });

  test('formats, gauges, sparkline and escaping follow their rules', async () => {
    const page = await browser.newPage();
    await openPage(page, program);
    const GB = 2 ** 30;
    const MB = 2 ** 20;
    const cases = {
      fmtSize: [[0, '0 B'], [1023, '1023 B'], [1024, '1 KB'], [1536, '2 KB'], [MB, '1 MB'], [1.5 * GB, '1.5 GB'],
        [99.4 * GB, '99.4 GB'], [100 * GB, '100 GB'], [512.4 * GB, '512 GB'], [1.25 * 1024 * GB, '1.25 TB']],
      fmtGB: [[0, '0 GB'], [0.04, '0 GB'], [1, '1 GB'], [1.25, '1.3 GB'], [9.94, '9.9 GB'], [9.96, '10 GB'],
        [10.4, '10 GB'], [123.6, '124 GB']],
      fmtRate: [[0, '0 KB/s'], [50 * 1024, '50 KB/s'], [0.1 * MB, '0.1 MB/s'], [2.345 * MB, '2.3 MB/s'],
        [9.96 * MB, '10.0 MB/s'], [10 * MB, '10 MB/s'], [123.4 * MB, '123 MB/s']],
      fmtMBs: [[0, '0.0'], [9.94, '9.9'], [10, '10'], [523.6, '524']],
      pct: [[0, '0%'], [49.5, '50%'], [99.4, '99%'], [100, '100%']],
      fmtSecs: [[0, '0 s'], [59, '59 s'], [59.6, '1 min'], [60, '1 min'], [75, '1 min 15 s'], [125, '2 min 5 s'],
        [3600, '60 min']],
      esc: [[`<b a="1" b='2'>&</b>`, '&lt;b a=&quot;1&quot; b=&#39;2&#39;&gt;&amp;&lt;/b&gt;'], [null, ''], [3, '3']],
    };
    const got = await page.evaluate((cases) => {
      const out = {};
      const fns = Object.assign({}, window.Formats, { esc: window.Markup.esc });
      for (const [name, rows] of Object.entries(cases)) out[name] = rows.map(([input]) => fns[name](input));
      return out;
    }, cases);
    for (const [name, rows] of Object.entries(cases)) {
      assert.deepEqual(got[name], rows.map(([, want]) => want), name);
    }

    const rings = await page.evaluate(() => {
      const look = (o) => {
        const box = document.createElement('div');
        box.innerHTML = window.Gauges.ring(o);
        const arc = box.querySelector('.ring-arc');
        return {
          offset: arc ? arc.style.strokeDashoffset : null,
          warn: arc ? arc.classList.contains('warn') : null,
          text: box.querySelector('.ring-text').textContent,
          size: box.querySelector('svg').getAttribute('width'),
        };
      };
      return [look({ value: 0 }), look({ value: 37.4 }), look({ value: 150 }), look({}),
        look({ value: 71, center: '71°', warn: true }), look({ value: 50, big: true })];
    });
    assert.deepEqual(rings, [
      { offset: '99.5', warn: false, text: '0', size: '46' },
      { offset: '62.6', warn: false, text: '37', size: '46' },
      { offset: '0', warn: false, text: '150', size: '46' },
      { offset: null, warn: null, text: '–', size: '46' },
      { offset: '29', warn: true, text: '71°', size: '46' },
      { offset: '50', warn: false, text: '50', size: '64' },
    ]);

    const sparks = await page.evaluate(() => [
      window.Parts.sparkline([5]),
      new DOMParser().parseFromString(window.Parts.sparkline([0, 10, 5]), 'image/svg+xml')
        .querySelector('.spark-line').getAttribute('d'),
      new DOMParser().parseFromString(window.Parts.sparkline([0, 0.5]), 'image/svg+xml')
        .querySelector('.spark-line').getAttribute('d'),
    ]);
    assert.deepEqual(sparks, ['', 'M0.0 35.00 L150.0 1.00 L300.0 18.00', 'M0.0 35.00 L300.0 18.00']);
    await page.close();
  });

  test('an app icon that fails to load becomes the placeholder and is not asked for again', async () => {
    const page = await browser.newPage();
    await openPage(page, program);
    const asked = [];
    page.on('request', (r) => { if (r.url().includes('/img/no-such-icon.png')) asked.push(r.url()); });
    await page.evaluate(() => {
      const box = document.createElement('div');
      box.id = 'iconBox';
      box.innerHTML = window.Parts.appIcon('img/no-such-icon.png', 32);
      document.body.append(box);
    });
    await page.waitForSelector('#iconBox .app-icon.placeholder');
    const again = await page.evaluate(() => ({
      box: document.getElementById('iconBox').innerHTML,
      drawn: window.Parts.appIcon('img/no-such-icon.png', 32),
      other: window.Parts.appIcon('img/icon.png', 32),
    }));
    assert.equal(again.drawn, again.box, 'drawn again as the 32 px placeholder');
    assert.match(again.drawn, /width:32px/);
    assert.match(again.other, /^<img /, 'other icons are still asked for');
    assert.equal(asked.length, 1);
    await page.close();
  });
});
