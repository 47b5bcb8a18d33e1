// The Boost tab against the real program with a real busy child process: the dock's
// button, the target and workload menus, the settings card and its heat-limit list.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  Profile, Program, launchBrowser, morePolls, openPage, saveArtifact, viewText, waitFor, watchCalls,
} from './harness.mjs';

const BUSY = 'uitest-busy';
// Run as root, the program serves the desktop user's apps (as sudo names that user), never
// root's own: the busy copies run as such a user, one with no account.
const DESKTOP_UID = 61234;
const asRoot = process.getuid() === 0;

describe('Boost tab', () => {
  let profile;
  let program;
  let browser;
  let busy;
  let target;

  // The Boost tab needs the program's "boost" section; say so plainly when it is missing.
  async function boostState() {
    const state = await program.state('boost');
    assert.ok(state.boost && typeof state.boost === 'object',
      'the program serves no "boost" section in /api/state yet');
    return state.boost;
  }

  async function boostPage({ geek = false } = {}) {
    const page = await browser.newPage();
    await page.addInitScript((geek) => {
      if (!sessionStorage.getItem('set')) {
        localStorage.setItem('tab', 'boost');
        localStorage.setItem('geek', geek ? '1' : '0');
        sessionStorage.setItem('set', '1');
      }
    }, geek);
    const calls = watchCalls(page);
    await openPage(page, program);
    return { page, calls };
  }

  before(async () => {
    profile = new Profile();
    if (asRoot) {
      profile.env.SUDO_UID = String(DESKTOP_UID);
      fs.chmodSync(profile.root, 0o755);
    }
    program = await Program.start(profile);
    browser = await launchBrowser();
    // Autopilot off: the boost is started from the page, not by itself.
    await program.action('setting.set', { key: 'autopilot', value: false });
    // A copy of `yes` under a name of its own, so it groups as an app of its own.
    const bin = path.join(profile.root, 'bin');
    fs.mkdirSync(bin);
    fs.copyFileSync('/usr/bin/yes', path.join(bin, BUSY));
    fs.chmodSync(path.join(bin, BUSY), 0o755);
    // Copies enough to count as busy (an eighth of the machine) even while other work takes every
    // core: each runs in a session of its own, and the scheduler shares a crowded processor
    // between sessions.
    const copies = Math.max(2, Math.floor(os.cpus().length / 2));
    busy = await Promise.all(Array.from({ length: copies },
      () => profile.spawn(path.join(bin, BUSY), [], { stdio: 'ignore', uid: asRoot ? DESKTOP_UID : undefined })));
    const section = await boostState();
    assert.ok(section);
    // Other busy programs may run on the machine: pick ours as the user would, from
    // the apps the program offers, once it is among them.
    target = await waitFor(async () => {
      const b = (await program.state('boost')).boost;
      if (b && b.target && b.target.key === BUSY) return b.target;
      if (b && (b.choices || []).some((c) => c.key === BUSY)) {
        await program.action('target.choose', { key: BUSY });
      }
      return null;
    }, { timeout: 30000, message: `${BUSY} as the target` });
    // Hand the choice back: a busy target stays the target, now chosen automatically.
    if (target.manual) {
      await program.action('target.choose', { key: '' });
      target = await waitFor(async () => {
        const b = (await program.state('boost')).boost;
        return b && b.target && b.target.key === BUSY && !b.target.manual ? b.target : null;
      }, { timeout: 10000, message: `${BUSY} as the automatic target` });
    }
  });

  after(async () => {
    for (const { pid } of busy || []) {
      try { process.kill(pid, 'SIGKILL'); } catch (e) { /* already gone */ }
    }
    await browser?.close();
    await program?.stop();
    profile?.cleanup();
  });

  test('a boost started from the dock shows "Stop boost", the now items and the header badge', async () => {
    const { page, calls } = await boostPage();
    const dock = page.locator('#dock .dock-button');
    await waitFor(async () => (await dock.textContent()) === '⚡ Boost ' + target.name, { message: 'the Boost button' });
    assert.equal(await dock.isEnabled(), true);
    assert.equal(await page.textContent('#caption-boost'), 'AI Boost');

    await dock.click();
    assert.deepEqual(calls.actions.at(-1).body, { action: 'boost.toggle' });
    await waitFor(async () => (await dock.textContent()) === 'Stop boost', { message: '"Stop boost"' });
    assert.match(await page.textContent('#badges'), /⚡ Boosting/);
    assert.equal(await page.textContent('#caption-boost'), 'Boosting');
    await waitFor(async () => (await viewText(page)).includes(
      target.name + ' has High priority and runs at full speed (no Efficiency mode)'),
    { message: 'the first now item' });
    assert.match(await page.textContent('.autopilot .pill.status'), /Boosting/);
    assert.deepEqual(await page.locator('.app-card .chevron').evaluateAll((els) => els.map((e) => e.disabled)),
      [true, true], 'both chevrons are disabled while boosting');
    await page.screenshot({ path: saveArtifact('boost-panel-dark.png') });

    await dock.click();
    await waitFor(async () => (await dock.textContent()).startsWith('⚡ Boost'), { message: 'the Boost button again' });
    assert.doesNotMatch(await page.textContent('#badges'), /Boosting/);
    assert.equal((await boostState()).active, false);
    await page.close();
  });

  test('the target and workload menus send their actions and tick the choice', async () => {
    const { page, calls } = await boostPage();
    const chevrons = page.locator('.app-card .chevron');
    await waitFor(async () => (await chevrons.count()) === 2, { message: 'the two chevrons' });

    await chevrons.nth(0).click();
    const menu = page.locator('.menu');
    await menu.waitFor();
    assert.equal(await menu.locator('.menu-label').textContent(), 'Boost this app');
    assert.equal(await menu.locator('.menu-entry').first().textContent(), 'Pick automatically');
    assert.equal(await menu.locator('.menu-entry').first().getAttribute('aria-checked'), 'true');
    await menu.locator('.menu-entry', { hasText: target.name }).first().click();
    await page.locator('#overlay').waitFor({ state: 'hidden' });
    assert.deepEqual(calls.actions.at(-1).body, { action: 'target.choose', key: BUSY });
    await waitFor(async () => (await boostState()).target?.manual === true, { message: 'a target chosen by hand' });
    // The menu is built from the state the page has drawn: let it draw the choice.
    await morePolls(calls, 2);
    await chevrons.nth(0).click();
    assert.equal(await page.locator('.menu .menu-entry', { hasText: target.name }).first()
      .getAttribute('aria-checked'), 'true');
    await page.locator('.menu .menu-entry', { hasText: 'Pick automatically' }).click();
    assert.deepEqual(calls.actions.at(-1).body, { action: 'target.choose', key: '' });

    await chevrons.nth(1).click();
    assert.deepEqual(await page.locator('.menu .menu-entry').allTextContents(),
      ['Detect automatically', 'Runs on the CPU', 'Runs on the GPU', 'Uses both']);
    await page.locator('.menu .menu-entry', { hasText: 'Runs on the GPU' }).click();
    assert.deepEqual(calls.actions.at(-1).body, { action: 'workload.set', value: 'gpu' });
    await waitFor(async () => (await boostState()).workloadChoice === 'gpu', { message: 'the GPU workload' });
    await morePolls(calls, 2);
    await chevrons.nth(1).click();
    assert.equal(await page.locator('.menu .menu-entry', { hasText: 'Runs on the GPU' })
      .getAttribute('aria-checked'), 'true');
    await page.locator('.menu .menu-entry', { hasText: 'Detect automatically' }).click();
    assert.deepEqual(calls.actions.at(-1).body, { action: 'workload.set', value: 'auto' });
    await page.close();
  });

  test('a Settings switch changes settings.json', async () => {
    const { page, calls } = await boostPage({ geek: true });
    await page.click('[data-fold="settings"]');
    const row = page.locator('.settings label.row', { hasText: 'Turn Boost off when idle' });
    await row.waitFor();
    const before = profile.settings().autoOff;
    assert.equal(await row.locator('input').isChecked(), before);
    await row.click();
    await waitFor(() => profile.settings().autoOff === !before, { message: 'autoOff changed on disk' });
    assert.deepEqual(calls.actions.at(-1).body, { action: 'setting.set', key: 'autoOff', value: !before });
    await waitFor(async () => (await row.locator('input').isChecked()) === !before, { message: 'the switch redrawn' });
    await page.close();
  });

  test('the heat-limit list keeps its focus across polls and sends a number', async () => {
    const { page, calls } = await boostPage({ geek: true });
    await page.click('[data-fold="settings"]');
    const list = page.locator('select[name="heatLimit"]');
    await list.waitFor();
    assert.deepEqual(await list.locator('option').allTextContents(), ['80°C', '85°C', '90°C', '95°C', '100°C']);

    await list.focus();
    await page.evaluate(() => { window.__list = document.activeElement; });
    // A change made elsewhere while the list is open must not be drawn under it.
    const autoOffBefore = await page.locator('input[name="autoOff"]').isChecked();
    await program.action('setting.set', { key: 'autoOff', value: !autoOffBefore });
    const answered = calls.answered;
    await waitFor(() => calls.answered >= answered + 3, { message: 'three polls' });
    assert.ok(await page.evaluate(() => document.activeElement === window.__list && window.__list.isConnected),
      'the list keeps the focus');
    assert.equal(await page.locator('input[name="autoOff"]').isChecked(), autoOffBefore, 'no redraw while open');

    await list.selectOption('95');
    await waitFor(() => profile.settings().heatLimitC === 95, { message: 'heatLimitC 95 on disk' });
    const sent = calls.actions.at(-1).body;
    assert.deepEqual(sent, { action: 'setting.set', key: 'heatLimit', value: 95 });
    assert.equal(typeof sent.value, 'number');
    assert.equal(await page.evaluate(() => document.activeElement === window.__list), false, 'the list lets go');
    await waitFor(async () => (await page.locator('input[name="autoOff"]').isChecked()) === !autoOffBefore,
      { message: 'the page drawn again after the choice' });
    await page.close();
  });

  test('Simple mode ends with its note and a Geek mode link', async () => {
    const { page } = await boostPage();
    await waitFor(async () => (await viewText(page)).includes('Autopilot boosts your busiest app'),
      { message: 'the Simple note' });
    assert.match(await viewText(page), /Autopilot boosts your busiest app and tunes local AI by itself\. Switch to Geek for every setting, the activity log and tips\. Geek mode/);
    await page.click('.simple-note [data-act="ui.geek"]');
    assert.match(await page.getAttribute('[data-mode="geek"]', 'class'), /\bon\b/);
    assert.equal(await page.evaluate(() => localStorage.getItem('geek')), '1');
    await page.locator('.settings').waitFor();
    await page.close();
  });
});
