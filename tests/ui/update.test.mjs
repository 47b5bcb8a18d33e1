// Updates on the page, against the update tests' program and a release server on loopback:
// the What's new dialog once after an update, and a newer release that could not be
// installed offered with "Download".
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { after, before, describe, test } from 'node:test';
import {
  launchBrowser, openPage, Profile, Program, ROOT, VERSION, waitFor, watchCalls,
} from './harness.mjs';

const TEST_BIN = path.join(ROOT, 'build', 'linux', 'quorvane-updtest');

// The release server (tests/fakes/update_server.py) serving the files of its www folder.
async function startServer(folder) {
  const proc = spawn('python3', [path.join(ROOT, 'tests', 'fakes', 'update_server.py'), folder],
    { stdio: ['pipe', 'pipe', 'inherit'] });
  const line = await new Promise((resolve, reject) => {
    readline.createInterface({ input: proc.stdout }).once('line', resolve);
    proc.once('exit', (code) => reject(new Error('update server ended: ' + code)));
  });
  return { proc, ...JSON.parse(line) };
}

describe('updates on the page', () => {
  let profile;
  let program;
  let browser;
  let server;
  let keys;

  // Signs and serves a manifest for this build listing version, whose archive is missing.
  function publish(version, notes) {
    const manifest = Buffer.from(JSON.stringify({ 'linux-x86_64': {
      version, url: server.base + '/downloads/quorvane-' + version + '.zip',
      sha256: '00'.repeat(32), size: 4 << 20, notes } }));
    const sig = crypto.sign(null, manifest, keys.privateKey).toString('hex');
    fs.mkdirSync(path.join(server.www, 'update'), { recursive: true });
    fs.writeFileSync(path.join(server.www, 'update', 'latest.json'), manifest);
    fs.writeFileSync(path.join(server.www, 'update', 'latest.sig'), sig + '\n');
  }

  before(async () => {
    assert.ok(fs.existsSync(TEST_BIN), 'quorvane-updtest is built');
    profile = new Profile();
    server = await startServer(path.join(profile.root, 'release'));
    keys = crypto.generateKeyPairSync('ed25519');
    const publicHex = Buffer.from(keys.publicKey.export({ format: 'jwk' }).x, 'base64url').toString('hex');
    publish(VERSION, 'Faster start.\nFewer surprises.');
    // This copy ran as 3.70 before: the start after an update.
    profile.writeRegistry({ LastRunVersion: '3.70' });
    Object.assign(profile.env, {
      QUORVANE_TEST_UPDATE_SERVER: server.base,
      QUORVANE_TEST_UPDATE_SITE: server.base + '/downloads/',
      QUORVANE_TEST_UPDATE_KEY: publicHex,
      QUORVANE_TEST_UPDATE_CA: server.ca,
      QUORVANE_TEST_UPDATE_FIRST_DELAY_MS: '3600000',
    });
    // A copy of its own: a release that did install must never replace the built program.
    const exe = path.join(profile.root, 'app', 'quorvane');
    fs.mkdirSync(path.dirname(exe));
    fs.copyFileSync(TEST_BIN, exe);
    fs.chmodSync(exe, 0o755);
    program = await Program.start(profile, ['--background'], exe);
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await program?.stop();
    server?.proc.stdin.end();
    profile?.cleanup();
  });

  test("What's new shows once and OK tells the program", async () => {
    await waitFor(async () => (await program.state()).whatsNew, { timeout: 20000, message: 'the notes' });
    const page = await browser.newPage();
    const calls = watchCalls(page);
    await openPage(page, program);
    const dialog = page.locator('.dialog.whats-new');
    await dialog.waitFor();
    const text = await dialog.innerText();
    assert.match(text, new RegExp(`What's new in Quorvane\\+ ${VERSION.replace('.', '\\.')}`));
    assert.match(text, /Quorvane\+ was updated\. Here's what changed:/);
    assert.equal(await dialog.locator('pre').innerText(), 'Faster start.\nFewer surprises.');
    await dialog.getByRole('button', { name: 'OK' }).click();
    await waitFor(() => calls.actions.some((a) => a.body.action === 'app.whatsNewSeen'), { message: 'app.whatsNewSeen' });
    assert.equal(await page.locator('.dialog.whats-new').count(), 0);
    await waitFor(async () => (await program.state()).whatsNew === null, { message: 'the notes forgotten' });
    // Not again in this page's life, nor in a new one.
    const polls = calls.polls.length;
    await waitFor(() => calls.polls.length >= polls + 2, { message: 'two more polls' });
    assert.equal(await page.locator('.dialog.whats-new').count(), 0);
    await page.close();
  });

  test('a newer release that could not be installed is offered with Download', async () => {
    publish('3.99', 'Later.');
    const page = await browser.newPage();
    const calls = watchCalls(page);
    await openPage(page, program);
    await page.click('#brand');
    const about = page.locator('.dialog.about');
    await about.waitFor();
    assert.equal(await about.getByRole('button', { name: 'Download' }).count(), 0, 'nothing to download yet');
    await about.getByRole('button', { name: 'Check for updates' }).click();
    const want = "Version 3.99 is available. The download didn't check out – click Download to get it.";
    await waitFor(async () => (await about.innerText()).includes(want), { timeout: 30000, message: want });
    await about.getByRole('button', { name: 'Download' }).click();
    await waitFor(() => calls.actions.some((a) => a.body.action === 'app.downloadUpdate'), { message: 'app.downloadUpdate' });
    assert.deepEqual(calls.actions.map((a) => a.body.action).filter((a) => a.startsWith('app.')),
      ['app.checkUpdate', 'app.downloadUpdate']);
    const st = (await program.state()).update;
    assert.equal(st.available, '3.99');
    assert.equal(st.url, server.base + '/downloads/quorvane-3.99.zip');
    await page.close();
  });
});
