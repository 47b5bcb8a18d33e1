// The Disk tab's clean-up cards against the real program: the pile's bar and its dialog,
// Quick clean (Simple) and the Clean up card (Geek), with real files in the profile that
// end up in the profile's own Trash. Until the Disk tab draws the cards itself, the test
// puts DiskClean.body(disk) into the tab's content after each drawing.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import {
  BIG, PANEL, programAndBrowser, saveArtifact, viewText, waitFor, watchCalls,
} from './harness.mjs';
import { diskTabPage, makeFile } from './disk_suite.mjs';

const GiB = 2 ** 30;

// Mounts the cards into the Disk tab's content whenever the page redraws, from the last
// disk section the page received; a Disk tab of the page's own makes this unneeded.
function mountCards() {
  const realFetch = window.fetch;
  window.fetch = async (...args) => {
    const reply = await realFetch(...args);
    if (String(args[0]).includes('/api/state')) {
      try {
        const doc = await reply.clone().json();
        if (doc && doc.disk) window.__disk = doc.disk;
      } catch (e) { /* not a state document */ }
    }
    return reply;
  };
  const mount = () => {
    if (window.DiskTab || !window.__disk || !window.DiskClean) return;
    const content = document.querySelector('#view .content');
    if (!content) return;
    const html = window.DiskClean.body(window.__disk);
    const host = content.querySelector(':scope > .test-mount');
    if (host && host.dataset.html === html) return;
    if (host) host.remove();
    const div = document.createElement('div');
    div.className = 'test-mount';
    div.dataset.html = html;
    div.innerHTML = html;
    content.appendChild(div);
  };
  new MutationObserver(mount).observe(document, { childList: true, subtree: true });
}

describe('Disk clean-up cards', () => {
  let profile;
  let program;
  let browser;
  let tmp;
  let downloads;
  let trashFiles;

  programAndBrowser((r) => ({ profile, program, browser } = r), (p) => {
    tmp = path.join(p.root, 'tmp');
    fs.mkdirSync(tmp);
    p.env.TMPDIR = tmp;
    downloads = path.join(p.home, 'Downloads');
    trashFiles = path.join(p.home, '.local', 'share', 'Trash', 'files');
  });

  async function diskPage({ geek = false, size = PANEL, theme = 'dark' } = {}) {
    const page = await diskTabPage(browser, { geek, size, theme });
    await page.addInitScript(mountCards);
    await page.goto(program.url + (size === BIG ? '&big=1' : ''));
    await page.waitForSelector('.disk-clean');
    return page;
  }

  // The figures are computed in the background: wait until the program has them.
  async function figures(check) {
    return waitFor(async () => {
      const c = (await program.state('disk')).disk.cleanup;
      return check(c) ? c : null;
    }, { timeout: 30000, message: 'the clean-up figures' });
  }

  test('the pile: its bar, the dialog that can be cancelled, and the move to the Trash', async () => {
    const a = path.join(profile.root, 'data', 'film.mkv');
    const b = path.join(profile.root, 'data', 'old project');
    makeFile(a);
    makeFile(path.join(b, 'x.bin'));
    assert.deepEqual(await program.action('collector.add', { path: a, size: GiB }), { ok: true, message: '' });
    assert.deepEqual(await program.action('collector.add', { path: b, size: GiB / 2 }), { ok: true, message: '' });
    const page = await diskPage();
    const calls = watchCalls(page);
    await page.waitForSelector('.pile-bar');
    assert.equal((await page.locator('.pile-count').innerText()).trim(), '2 items · 1.5 GB');

    await page.getByRole('button', { name: 'Move to Trash' }).click();
    await page.waitForSelector('.dialog, [role="dialog"]');
    const dialog = await viewTextOf(page, '#overlay');
    assert.match(dialog, /Move to the Trash\?/);
    assert.match(dialog, /2 items \(1\.5 GB\)\. You can restore them from the Trash until you empty it\./);
    await page.getByRole('button', { name: 'Cancel' }).click();
    assert.equal(calls.actions.length, 0, 'nothing is posted when the dialog is cancelled');
    assert.ok(fs.existsSync(a));

    await page.getByRole('button', { name: 'Move to Trash' }).click();
    await page.locator('#overlay').getByRole('button', { name: 'Move to Trash' }).click();
    await page.getByText('Moved 2 items (1.5 GB) to the Trash.').waitFor();
    assert.deepEqual(calls.actions.map((c) => c.body.action), ['collector.trash']);
    assert.ok(!fs.existsSync(a) && !fs.existsSync(b));
    assert.deepEqual(fs.readdirSync(trashFiles).sort(), ['film.mkv', 'old project']);
    await waitFor(async () => (await page.locator('.pile-bar').count()) === 0, { message: 'the bar to go' });

    // Clear empties the pile without moving anything.
    const c = path.join(profile.root, 'data', 'keep.txt');
    makeFile(c);
    await program.action('collector.add', { path: c, size: 10 });
    await page.waitForSelector('.pile-bar');
    await page.screenshot({ path: saveArtifact('disk-clean-pile-panel-dark.png'), fullPage: true });
    await page.getByRole('button', { name: 'Clear' }).click();
    await waitFor(async () => (await page.locator('.pile-bar').count()) === 0, { message: 'the bar to go' });
    assert.ok(fs.existsSync(c));
    assert.deepEqual(page.errors || [], []);
    await page.close();
  });

  test('Quick clean frees old temporary files and old installers after asking', async () => {
    makeFile(path.join(tmp, 'old-1'), { size: 3 << 20, ageDays: 2 });
    makeFile(path.join(tmp, 'deep', 'old-2'), { size: 1 << 20, ageDays: 10 });
    makeFile(path.join(tmp, 'young'), { size: 1 << 20 });
    makeFile(path.join(downloads, 'setup.zip'), { size: 2 << 20, ageDays: 40 });
    makeFile(path.join(downloads, 'fresh.exe'), { size: 1 << 20, ageDays: 3 });
    const c = await figures((f) => f.tempFiles === 2 && f.installers.length === 1);
    const page = await diskPage({ theme: 'light' });
    const calls = watchCalls(page);
    const q = Math.round((c.tempBytes + c.installerBytes) / 2 ** 20) + ' MB';
    const button = page.getByRole('button', { name: 'Free up ' + q });
    await button.waitFor();
    const text = await viewText(page);
    assert.match(text, /Quick clean/);
    assert.match(text, /moves setup files in Downloads that are more than 30 days old to the Trash/);
    assert.match(text, /Switch to Geek for the biggest files, drive speed tests and the Trash\./);
    await page.screenshot({ path: saveArtifact('disk-clean-quick-panel-light.png'), fullPage: true });

    await button.click();
    assert.match(await viewTextOf(page, '#overlay'), /Free up space\?[\s\S]*deleted for good[\s\S]*Files in use are skipped/);
    await page.locator('#overlay').getByRole('button', { name: 'Free up' }).click();
    await page.getByText('Moved 1 old installer to the Trash.').waitFor();
    assert.deepEqual(calls.actions.map((x) => x.body.action), ['disk.cleanTemp', 'disk.trashInstallers']);
    assert.ok(!fs.existsSync(path.join(tmp, 'old-1')) && !fs.existsSync(path.join(tmp, 'deep')));
    assert.ok(fs.existsSync(path.join(tmp, 'young')));
    assert.ok(fs.existsSync(path.join(trashFiles, 'setup.zip')));
    assert.ok(fs.existsSync(path.join(downloads, 'fresh.exe')));
    await page.getByRole('button', { name: 'Nothing to clean right now' }).waitFor({ timeout: 60000 });
    assert.ok(await page.getByRole('button', { name: 'Nothing to clean right now' }).isDisabled());
    assert.deepEqual(page.errors || [], []);
    await page.close();
  });

  test('Geek mode: the Clean up card with its rows, and the Trash emptied only after a warning', async () => {
    makeFile(path.join(tmp, 'old-3'), { size: 1 << 20, ageDays: 2 });
    await figures((f) => f.tempFiles === 1 && f.recycleItems >= 1);
    const page = await diskPage({ geek: true, size: BIG });
    const calls = watchCalls(page);
    await page.waitForSelector('.clean-up');
    await waitFor(async () => /1 files apps left behind/.test(await viewText(page)), { message: 'the figures' });
    const text = await viewText(page);
    assert.match(text, /Old temporary files 1 files apps left behind \(older than a day\) 1 MB Clean up/);
    assert.match(text, /Trash \d+ items/);
    assert.match(text, /Old installers in Downloads 0 setup files older than 30 days 0 B Remove/);
    assert.doesNotMatch(text, /Storage Sense/);
    assert.ok(await page.getByRole('button', { name: 'Remove' }).isDisabled());
    await page.screenshot({ path: saveArtifact('disk-clean-geek-big-dark.png'), fullPage: true });

    await page.getByRole('button', { name: 'Empty' }).click();
    const dialog = await viewTextOf(page, '#overlay');
    assert.match(dialog, /Empty the Trash\?[\s\S]*deleted for good – you can't get it back afterwards\./);
    assert.equal(await page.locator('#overlay .btn.danger').innerText(), 'Empty Trash');
    // The test runs as root, whose trashes on this machine's drives are not the test's:
    // the dialog is cancelled, and emptying is checked as a plain user elsewhere.
    await page.getByRole('button', { name: 'Cancel' }).click();
    assert.equal(calls.actions.length, 0);

    await page.getByRole('button', { name: 'Clean up' }).click();
    assert.match(await viewTextOf(page, '#overlay'), /Remove old temporary files\?/);
    await page.locator('#overlay').getByRole('button', { name: 'Clean up' }).click();
    await page.getByText('Removed 1 old temporary file (0.0 GB).').waitFor();
    assert.ok(!fs.existsSync(path.join(tmp, 'old-3')));
    assert.deepEqual(page.errors || [], []);
    await page.close();
  });
});

async function viewTextOf(page, selector) {
  await page.waitForSelector(selector + ' button');
  return (await page.locator(selector).innerText()).replace(/\s+/g, ' ').trim();
}
