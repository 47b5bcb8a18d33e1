// The About dialog's install block against the real program: the install button, the
// sticks offered (drive letters and mount points), the on-stick text, and the real
// program's answers as toasts. Installing really copies into the test's HOME.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import {
  BIN, alterState, openPage, programAndBrowser, saveArtifact, waitFor, watchCalls,
} from './harness.mjs';

async function openAbout(page) {
  await page.click('#brand');
  const about = page.locator('.dialog.about');
  await about.waitFor();
  return about;
}

describe('About: install and USB sticks', () => {
  let profile;
  let program;
  let browser;
  programAndBrowser((r) => ({ profile, program, browser } = r));

  test('sticks are offered by letter or mount point and the answer comes back', async () => {
    const state = await program.state();
    assert.deepEqual(Object.keys(state.install).sort(), ['installed', 'onStick', 'stickName', 'sticks']);
    const page = await browser.newPage();
    const calls = watchCalls(page);
    await alterState(page, (doc) => {
      doc.install.sticks = [{ letter: '/media/me/QSTICK', label: 'QSTICK' }, { letter: 'E', label: 'MYSTICK' },
        { letter: '/run/media/me/1234-ABCD', label: '' },
        { letter: '/run/media/somebody-with-a-long-name/Backup of the holiday photos', label: 'Backup of the holiday photos' }];
    });
    await openPage(page, program);
    const about = await openAbout(page);
    const buttons = await about.locator('[data-act="app.putOnStick"]').allInnerTexts();
    assert.deepEqual(buttons.map((t) => t.replace(/\s+/g, ' ').trim()), [
      'Put on USB stick QSTICK (/media/me/QSTICK)',
      'Put on USB stick MYSTICK (E:)',
      'Put on USB stick (/run/media/me/1234-ABCD)',
      'Put on USB stick Backup of the holiday photos (/run/media/somebody-with-a-long-name/Backup of the holiday photos)',
    ]);
    // Every button stays inside the dialog, however long the stick's name.
    const box = await about.boundingBox();
    for (const b of await about.locator('[data-act="app.putOnStick"]').all()) {
      const r = await b.boundingBox();
      assert.ok(r.x >= box.x && r.x + r.width <= box.x + box.width, 'a stick button inside the dialog');
      assert.ok(await b.evaluate((el) => el.scrollWidth <= el.clientWidth), 'its text wraps inside it');
    }
    assert.equal(await about.locator('[data-act="app.installPC"]').innerText(), 'Install on this PC');
    assert.doesNotMatch(await about.innerText(), /Running from USB stick/);
    await page.screenshot({ path: saveArtifact('about-install-sticks.png') });

    // Not a stick of the program's own list: refused, nothing written.
    await about.locator('[data-act="app.putOnStick"]').first().click();
    await waitFor(async () => (await page.locator('#toast').textContent()) === "That USB stick isn't there any more.",
      { message: 'the refusal as a toast' });
    assert.deepEqual(calls.actions.at(-1).body, { action: 'app.putOnStick', letter: '/media/me/QSTICK' });
    await page.close();
  });

  test('a copy on a stick says so and has nothing to install', async () => {
    const page = await browser.newPage();
    await alterState(page, (doc) => {
      Object.assign(doc.install, { onStick: true, installed: true, stickName: 'QSTICK (/media/me/QSTICK)', sticks: [] });
    });
    await openPage(page, program);
    const about = await openAbout(page);
    const text = await about.innerText();
    assert.match(text, /Running from USB stick QSTICK \(\/media\/me\/QSTICK\)/);
    assert.match(text, /Quit before you pull the stick out\. Start with Linux is off on a stick\./);
    assert.equal(await about.locator('[data-act="app.installPC"]').count(), 0);
    assert.equal(await about.locator('[data-act="app.putOnStick"]').count(), 0);
    await page.screenshot({ path: saveArtifact('about-on-stick.png') });
    await page.close();
  });

  test('Install on this PC copies the program and hands over to the copy', async () => {
    const page = await browser.newPage();
    const calls = watchCalls(page);
    await openPage(page, program);
    const about = await openAbout(page);
    await about.locator('[data-act="app.installPC"]').click();
    await waitFor(async () => (await page.locator('#toast').textContent()) ===
      "Installed on this PC – it's in the applications menu and on the desktop.", { message: 'the install toast' });
    assert.deepEqual(calls.actions.at(-1).body, { action: 'app.installPC' });
    const installed = path.join(profile.home, '.local', 'bin', 'quorvane');
    assert.ok(fs.readFileSync(installed).equals(fs.readFileSync(BIN)), 'the installed copy is the program');
    // This copy ends; the installed one runs in its place.
    await waitFor(() => !program.running, { timeout: 15000, message: 'the old copy quits' });
    await page.close();
  });
});
