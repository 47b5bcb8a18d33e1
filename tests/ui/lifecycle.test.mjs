// The page when the program stops, stalls, comes back, is restarted, and quits.
import assert from 'node:assert/strict';
import { after, afterEach, beforeEach, describe, test } from 'node:test';
import {
  Profile, Program, launchBrowser, morePolls, openPage, viewText, waitFor, watchCalls,
} from './harness.mjs';

const OFFLINE = "Quorvane+ isn't running.";

describe('page lifecycle', () => {
  let profile;
  let program;
  let browser;

  beforeEach(async () => {
    profile = new Profile();
    program = await Program.start(profile);
    browser = await launchBrowser();
  });

  afterEach(async () => {
    await browser?.close();
    await program?.stop();
    profile?.cleanup();
  });

  test('a stopped program: the offline text shows once, polling goes on, controls take nothing', async () => {
    const page = await browser.newPage();
    const calls = watchCalls(page);
    await openPage(page, program);
    await program.stop();

    await waitFor(async () => (await viewText(page)).includes(OFFLINE), { message: 'the offline text' });
    // This system's own words: the program said which system it runs on while it answered.
    assert.equal(await viewText(page),
      OFFLINE + ' Start it again from the applications menu or its icon, then this window reconnects.');
    assert.equal(await page.locator('#dock').isVisible(), false, 'the dock is emptied');

    // Later failures leave the text as it is: the very same nodes stay in place.
    await page.evaluate(() => { window.__offline = document.querySelector('#view .offline'); });
    const failed = calls.failures;
    await waitFor(() => calls.failures >= failed + 2, { message: 'two more failed polls' });
    assert.ok(await page.evaluate(() => document.querySelector('#view .offline') === window.__offline));

    // Its controls take neither clicks nor keys: no tab or mode change, no action, no dialog.
    for (const selector of ['[data-tab="vram"]', '[data-mode="geek"]', '#palette', '#quit', '#brand']) {
      assert.ok(await page.evaluate((s) => document.querySelector(s).closest('[inert]') !== null, selector),
        selector + ' is out of use');
      const r = await page.locator(selector).boundingBox();
      await page.mouse.click(r.x + r.width / 2, r.y + r.height / 2);
    }
    for (let i = 0; i < 4; i++) await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    const failedNow = calls.failures;
    await waitFor(() => calls.failures >= failedNow + 2, { message: 'two more failed polls' });
    assert.deepEqual(calls.actions, []);
    assert.equal(await page.getAttribute('[data-tab="boost"]', 'class'), 'tile on');
    assert.match(await page.getAttribute('[data-mode="simple"]', 'class'), /\bon\b/);
    assert.equal(await page.locator('#overlay').isVisible(), false);
    assert.ok(await page.evaluate(() => document.querySelector('#view .offline') === window.__offline));
    assert.equal(page.errors, undefined, 'no script errors');
  });

  test('a click made while the program is stopped is not carried out when it comes back', async () => {
    const page = await browser.newPage();
    const calls = watchCalls(page);
    await openPage(page, program);
    const before = (await program.state()).matchWallpaper;
    await program.pause();
    try {
      await waitFor(async () => (await viewText(page)).includes(OFFLINE), { message: 'the offline text' });
      const r = await page.locator('#palette').boundingBox();
      await page.mouse.click(r.x + r.width / 2, r.y + r.height / 2);
    } finally {
      program.resume();
    }
    await waitFor(async () => !(await viewText(page)).includes(OFFLINE), { message: 'the page back' });
    await morePolls(calls, 2);
    assert.deepEqual(calls.actions, [], 'nothing was posted');
    assert.equal((await program.state()).matchWallpaper, before);
    assert.equal(await page.evaluate(() => document.querySelector('[inert]')), null, 'the controls work again');
    await page.click('#palette');
    await waitFor(() => calls.actions.length === 1, { message: 'the palette click posted' });
    assert.deepEqual(calls.actions[0].body, { action: 'setting.set', key: 'matchWallpaper', value: !before });
  });

  test('a stalled program: the page goes offline and recovers by itself when it answers again', async () => {
    const page = await browser.newPage();
    const calls = watchCalls(page);
    await openPage(page, program);
    const version = await page.textContent('#note');

    await program.pause();
    try {
      await waitFor(async () => (await viewText(page)).includes(OFFLINE),
        { timeout: 20000, message: 'the offline text while the program is stopped' });
    } finally {
      program.resume();
    }
    const answered = calls.answered;
    await waitFor(async () => calls.answered > answered && !(await viewText(page)).includes(OFFLINE),
      { timeout: 15000, message: 'the page drawn again' });
    assert.equal(await page.textContent('#note'), version);
    assert.doesNotMatch(await viewText(page), /isn't running/);
  });

  test('after a restart the old page stays offline (its token is gone) and the new address works', async () => {
    const page = await browser.newPage();
    const calls = watchCalls(page);
    await openPage(page, program);
    const oldToken = program.token;
    await program.stop();
    program = await Program.start(profile);
    assert.notEqual(program.token, oldToken);

    const polls = calls.polls.length;
    await waitFor(() => calls.polls.length >= polls + 3, { message: 'polls after the restart' });
    assert.match(await viewText(page), /isn't running/, 'a refused poll is a failed poll');

    await openPage(page, program);
    assert.doesNotMatch(await viewText(page), /isn't running/);
  });

  test('Quit asks first, then the program ends and the page says goodbye', async () => {
    const page = await browser.newPage();
    const calls = watchCalls(page);
    await openPage(page, program);
    // The page polls while the program runs, so that "no more polls" below can tell.
    await morePolls(calls, 2);
    await page.click('#quit');
    await page.locator('.dialog.confirm').waitFor();
    await page.click('.dialog.confirm [data-act="ui.ok"]');

    await waitFor(async () => (await page.locator('body').innerText()).trim() ===
      'Quorvane+ has quit. You can close this window.', { message: 'the farewell text' });
    const exit = await Promise.race([program.exited, new Promise((r) => setTimeout(() => r(null), 10000))]);
    assert.ok(exit, 'the program ended');
    assert.deepEqual(calls.actions.map((a) => a.body), [{ action: 'app.quit' }]);

    const polls = calls.polls.length;
    await page.waitForTimeout(2500);
    assert.equal(calls.polls.length, polls, 'no more polls after quitting');
  });
});
