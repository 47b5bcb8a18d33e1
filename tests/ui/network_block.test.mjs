// Blocking on the Network tab: both Block dialogs (what they say, Cancel sending nothing,
// the confirmed action's fields), the Blocked card's Unblock against the real program, and
// the firewall link starting the desktop's firewall settings program. Blocking replies are
// answered by the test: a real block would change this machine's firewall.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  PANEL, Profile, Program, alterState, launchBrowser, openPage, saveArtifact, viewText, waitFor, watchCalls,
} from './harness.mjs';

const LISTENER = 'import socket, time\n' +
  'tcp = socket.create_server(("127.0.0.1", 0))\n' +
  'print(tcp.getsockname()[1], flush=True)\n' +
  'time.sleep(600)\n';
const SERVER_IP = '203.0.113.9';

describe('Network tab blocking', () => {
  let profile;
  let program;
  let browser;
  let exe;
  let marker;

  before(async () => {
    profile = new Profile();
    // A firewall settings program of the test's own, found first on the program's PATH.
    const tools = path.join(profile.root, 'tools');
    fs.mkdirSync(tools);
    marker = path.join(profile.root, 'firewall-config-ran');
    fs.writeFileSync(path.join(tools, 'firewall-config'), `#!/bin/sh\ntouch '${marker}'\n`, { mode: 0o755 });
    profile.env.PATH = tools + ':' + profile.env.PATH;
    fs.mkdirSync(path.dirname(profile.settingsPath), { recursive: true });
    fs.writeFileSync(profile.settingsPath, JSON.stringify({
      firstRunDone: true,
      // An application rule whose group this system never held: its removal needs no change.
      blocked: [{ name: 'Quorvane - Block Old App', label: 'Old <b>App</b>', program: '/opt/old/app', ip: '' },
        { name: 'Quorvane - Block ' + SERVER_IP, label: 'cdn.example', program: '', ip: SERVER_IP }],
    }));
    program = await Program.start(profile);
    browser = await launchBrowser();
    exe = path.join(profile.root, 'qvblockui');
    fs.copyFileSync(fs.realpathSync('/usr/bin/python3'), exe);
    fs.chmodSync(exe, 0o755);
    const { proc } = await profile.spawn(exe, ['-c', LISTENER], { stdio: ['ignore', 'pipe', 'ignore'] });
    await new Promise((resolve) => proc.stdout.once('data', resolve));
    await waitFor(async () => (await program.state('network')).network?.apps.some((a) => a.key === exe.toLowerCase()),
      { timeout: 30000, message: 'the listener in the network section' });
  });

  after(async () => {
    await browser?.close();
    await program?.stop();
    profile?.cleanup();
  });

  // The page as on a system that can hold block rules, with one internet connection in the
  // inspector; block actions answered here.
  async function blockingPage(geek) {
    const page = await browser.newPage(PANEL, 'dark');
    await page.addInitScript((geek) => {
      if (!sessionStorage.getItem('set')) {
        localStorage.setItem('tab', 'network');
        localStorage.setItem('geek', geek ? '1' : '0');
        sessionStorage.setItem('set', '1');
      }
    }, geek);
    await alterState(page, (doc) => { if (doc.network) doc.network.canBlock = true; });
    await page.route('**/api/netapp*', async (route) => {
      const reply = await route.fetch();
      const body = await reply.json();
      if (body && body.app) {
        body.app.canBlock = true;
        body.app.conns = [{ pid: 1, proto: 'TCP', localIP: '10.0.0.2', localPort: 40000, remoteIP: SERVER_IP,
          remotePort: 443, state: 'Connected', host: 'cdn <i>x</i>.example', info: null, kind: 'internet' }];
      }
      return route.fulfill({ response: reply, json: body });
    });
    const blocks = [];
    await page.route('**/api/action', async (route) => {
      const body = JSON.parse(route.request().postData() || 'null');
      if (!body || !String(body.action).startsWith('net.block')) return route.continue();
      blocks.push(body);
      return route.fulfill({ json: { ok: true, message: body.action === 'net.blockApp' ? 'Qvblockui is blocked from the internet.' : 'Blocked.' } });
    });
    const calls = watchCalls(page);
    await openPage(page, program);
    return { page, calls, blocks };
  }

  async function openApp(page) {
    await page.locator('button.net-app', { hasText: 'Qvblockui' }).click();
    await waitFor(async () => (await viewText(page)).includes('Connections'), { message: 'the inspector' });
  }

  test('Block internet asks first, with the system\'s names, and sends the app\'s key', async () => {
    const { page, calls, blocks } = await blockingPage(false);
    await openApp(page);
    await page.locator('button', { hasText: 'Block internet' }).click();
    const dialog = page.locator('.dialog.confirm');
    await dialog.waitFor();
    assert.equal(await dialog.locator('h2').textContent(), 'Block Qvblockui from the internet?');
    assert.equal(await dialog.locator('p').textContent(),
      'The firewall will stop it from connecting out. Linux asks for permission first. You can unblock it any time.');
    assert.deepEqual(await dialog.locator('button').allTextContents(), ['Cancel', 'Block']);
    await page.screenshot({ path: saveArtifact('network-block-app-dialog.png') });
    await page.click('.dialog [data-act="ui.cancel"]');
    await page.locator('#overlay').waitFor({ state: 'hidden' });
    assert.equal(blocks.length, 0);
    assert.equal(calls.actions.length, 0);

    await page.locator('button', { hasText: 'Block internet' }).click();
    await page.click('.dialog.confirm [data-act="ui.ok"]');
    await waitFor(() => blocks.length === 1, { message: 'the block posted' });
    assert.deepEqual(blocks[0], { action: 'net.blockApp', key: exe.toLowerCase() });
    await waitFor(async () => (await page.locator('#toast').textContent()).includes('Qvblockui is blocked from the internet.'),
      { message: 'the reply as a toast' });
    await page.close();
  });

  test('Block on a connection asks first and sends its address and name', async () => {
    const { page, blocks } = await blockingPage(false);
    await openApp(page);
    await page.locator('.net-conns button', { hasText: /^Block$/ }).click();
    const dialog = page.locator('.dialog.confirm');
    await dialog.waitFor();
    assert.equal(await dialog.locator('h2').textContent(), 'Block cdn <i>x</i>.example?');
    assert.equal(await dialog.locator('p').textContent(),
      'No app on this PC will be able to connect to this server. Linux asks for permission first.');
    assert.deepEqual(await dialog.locator('button').allTextContents(), ['Cancel', 'Block server']);
    assert.equal(await page.locator('.dialog i').count(), 0);  // the name as text
    await page.screenshot({ path: saveArtifact('network-block-server-dialog.png') });
    await page.keyboard.press('Escape');
    await page.locator('#overlay').waitFor({ state: 'hidden' });
    assert.equal(blocks.length, 0);
    await page.locator('.net-conns button', { hasText: /^Block$/ }).click();
    await page.click('.dialog.confirm [data-act="ui.ok"]');
    await waitFor(() => blocks.length === 1, { message: 'the block posted' });
    assert.deepEqual(blocks[0], { action: 'net.blockServer', ip: SERVER_IP, label: 'cdn <i>x</i>.example' });
    await page.close();
  });

  test('the Blocked card unblocks through the program and opens the firewall\'s settings', async () => {
    const { page, calls } = await blockingPage(true);
    await waitFor(async () => (await viewText(page)).includes('Old <b>App</b>'), { message: 'the Blocked card' });
    await page.screenshot({ path: saveArtifact('network-blocked-card.png') });
    const card = page.locator('.net-blocked');
    assert.equal(await card.locator('b').count(), 0);
    await card.locator('li', { hasText: 'Old <b>App</b>' }).locator('button', { hasText: 'Unblock' }).click();
    await waitFor(() => calls.actions.some((a) => a.body.action === 'net.unblock'), { message: 'the unblock posted' });
    assert.deepEqual(calls.actions.find((a) => a.body.action === 'net.unblock').body,
      { action: 'net.unblock', rule: 'Quorvane - Block Old App' });
    await waitFor(() => (profile.settings()?.blocked || []).length === 1, { message: 'the rule gone from the settings' });
    assert.equal(profile.settings().blocked[0].name, 'Quorvane - Block ' + SERVER_IP);
    await waitFor(async () => !(await viewText(page)).includes('Old <b>App</b>'), { message: 'the row gone' });
    assert.match(await viewText(page), /cdn\.example \(server\)/);

    assert.ok(!fs.existsSync(marker));
    await card.locator('[data-act="app.openFirewall"]').click();
    await waitFor(() => fs.existsSync(marker), { message: 'the firewall settings program started' });
    await page.close();
  });
});
