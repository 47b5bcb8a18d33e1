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

  test('a stopped program: the offline text shows once, polling goes on, actions say so', async () => {
    const page = await browser.newPage();
    const calls = watchCalls(page);
    await openPage(page, program);
    await program.stop();

    await waitFor(async () => (await viewText(page)).includes(OFFLINE), { message: 'the offline text' });
    assert.equal(await viewText(page),
      OFFLINE + ' Start it again from the Start menu or its icon, then this window reconnects.');
    assert.equal(await page.locator('#dock').isVisible(), false, 'the dock is emptied');

    // Later failures leave the text as it is: the very same nodes stay in place.
    await page.evaluate(() => { window.__offline = document.querySelector('#view .offline'); });
    const failed = calls.failures;
    await waitFor(() => calls.failures >= failed + 2, { message: 'two more failed polls' });
    assert.ok(await page.evaluate(() => document.querySelector('#view .offline') === window.__offline));

    // Switching tab or mode draws nothing from the old state over it.
    await page.click('[data-tab="vram"]');
    await page.click('[data-mode="geek"]');
    assert.ok(await page.evaluate(() => document.querySelector('#view .offline') === window.__offline));

    await page.click('#palette');
    await waitFor(async () => (await page.textContent('#toast')) === "Quorvane+ didn't answer.",
      { message: 'the failure toast' });
    assert.match(await page.getAttribute('#toast', 'class'), /\bshow\b/);
    assert.equal(page.errors, undefined, 'no script errors');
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
