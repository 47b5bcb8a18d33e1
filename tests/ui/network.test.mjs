// The Network tab against the real program with real listening children: the app list,
// peer text shown as text, the inspector and its way back, the Blocked card, screenshots.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  BIG, PANEL, Profile, Program, launchBrowser, openPage, saveArtifact, viewText, waitFor, watchCalls,
} from './harness.mjs';

const HOSTILE = '<img src=x onerror=window.__hit=1>';
const LISTENER = 'import socket, time\n' +
  'tcp = socket.create_server(("127.0.0.1", 0))\n' +
  'udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); udp.bind(("127.0.0.1", 0))\n' +
  'print(tcp.getsockname()[1], udp.getsockname()[1], flush=True)\n' +
  'time.sleep(600)\n';

describe('Network tab', () => {
  let profile;
  let program;
  let browser;
  let exe;

  async function networkPage({ geek = false, size = PANEL, scheme = 'dark' } = {}) {
    const page = await browser.newPage(size, scheme);
    await page.addInitScript((geek) => {
      if (!sessionStorage.getItem('set')) {
        localStorage.setItem('tab', 'network');
        localStorage.setItem('geek', geek ? '1' : '0');
        sessionStorage.setItem('set', '1');
      }
    }, geek);
    const calls = watchCalls(page);
    const netapp = [];
    page.on('request', (r) => { if (r.url().includes('/api/netapp')) netapp.push(new URL(r.url())); });
    await openPage(page, program, { big: size === BIG });
    return { page, calls, netapp };
  }

  before(async () => {
    profile = new Profile();
    fs.mkdirSync(path.dirname(profile.settingsPath), { recursive: true });
    fs.writeFileSync(profile.settingsPath, JSON.stringify({
      firstRunDone: true,
      blocked: [{ name: 'Quorvane - Block 203.0.113.9', label: 'cdn.example', program: '', ip: '203.0.113.9' },
        { name: 'Quorvane - Block Old App', label: 'Old <b>App</b>', program: '/opt/old/app', ip: '' }],
    }));
    program = await Program.start(profile);
    browser = await launchBrowser();
    const bin = path.join(profile.root, 'bin');
    fs.mkdirSync(bin);
    exe = path.join(bin, HOSTILE);
    fs.copyFileSync(fs.realpathSync('/usr/bin/python3'), exe);
    fs.chmodSync(exe, 0o755);
    const { proc } = await profile.spawn(exe, ['-c', LISTENER], { stdio: ['ignore', 'pipe', 'ignore'] });
    await new Promise((resolve) => proc.stdout.once('data', resolve));
    await waitFor(async () => {
      const n = (await program.state('network')).network;
      return n && n.apps.some((a) => a.key === exe.toLowerCase());
    }, { timeout: 30000, message: 'the listener in the network section' });
  });

  after(async () => {
    await browser?.close();
    await program?.stop();
    profile?.cleanup();
  });

  test('lists the apps, with peer text shown as text', async () => {
    const { page } = await networkPage();
    await waitFor(async () => (await viewText(page)).includes('listening on 2 ports'), { message: 'the listener row' });
    const text = await viewText(page);
    assert.match(text, /Apps using the network/);
    assert.ok(text.includes(HOSTILE), text);
    assert.match(text, /Linux reports \d+ network connections? on this PC\./);
    assert.match(text, /Click an app to see who it talks to/);
    assert.equal(await page.locator('#view img[src="x"]').count(), 0);
    assert.equal(await page.evaluate(() => window.__hit), undefined);
    // Simple mode: no Blocked card, no alerts switch.
    assert.doesNotMatch(text, /Unblock/);
    // The tile's caption names both rates and breaks, where it must, only between them.
    const caption = await page.locator('#caption-network').textContent();
    assert.match(caption, /^↓ \S+ \S+ · ↑ \S+ \S+$/);
    const lines = await page.$$eval('#caption-network .nobreak', (els) => els.map((e) => e.getClientRects().length));
    assert.deepEqual(lines, [1, 1]);
    assert.deepEqual(page.errors || [], []);
    await page.close();
  });

  test('the inspector opens from a row, polls its app and goes back', async () => {
    const { page, netapp } = await networkPage();
    const row = page.locator('button.net-app', { hasText: 'listening on 2 ports' });
    await row.click();
    await waitFor(async () => (await viewText(page)).includes('No open connections right now.'),
      { message: 'the inspector' });
    const text = await viewText(page);
    assert.match(text, /All apps/);
    assert.match(text, /Processes 1/);
    assert.ok(text.includes(exe), text);  // the file, literally
    assert.match(text, /Listening ports \d+, \d+/);
    // Blocking is offered exactly where this system can block.
    const canBlock = (await program.state('network')).network.canBlock;
    if (canBlock) assert.match(text, /Block internet/);
    else assert.doesNotMatch(text, /Block internet/);
    assert.equal(netapp[0].searchParams.get('key'), exe.toLowerCase());
    assert.equal(await page.locator('#view img[src="x"]').count(), 0);
    // Still polled while open.
    await waitFor(() => netapp.length >= 2, { timeout: 15000, message: 'a second inspector request' });
    await page.locator('button', { hasText: 'All apps' }).click();
    await waitFor(async () => (await viewText(page)).includes('Apps using the network'), { message: 'the list again' });
    const count = netapp.length;
    await new Promise((r) => setTimeout(r, 3000));
    assert.equal(netapp.length, count, 'no inspector requests once closed');
    await page.close();
  });

  test('Geek mode shows the alerts switch and the Blocked card', async () => {
    const { page, calls } = await networkPage({ geek: true });
    await waitFor(async () => (await viewText(page)).includes('Blocked'), { message: 'the Blocked card' });
    const text = await viewText(page);
    assert.match(text, /Tell me when an app goes online for the first time/);
    assert.match(text, /cdn\.example \(server\)/);
    assert.ok(text.includes('Old <b>App</b>'), text);
    assert.match(text, /The firewall/);
    await page.locator('input[name="netAlerts"]').click({ force: true });
    await waitFor(() => calls.actions.some((a) => a.body.action === 'setting.set' && a.body.key === 'netAlerts' &&
      a.body.value === false), { message: 'the switch posted' });
    await waitFor(() => profile.settings()?.netAlerts === false, { message: 'the setting saved' });
    await page.close();
  });

  test('screenshots in both themes and sizes', async () => {
    for (const scheme of ['dark', 'light']) {
      for (const [name, size] of [['panel', PANEL], ['big', BIG]]) {
        const { page } = await networkPage({ geek: true, size, scheme });
        await waitFor(async () => (await viewText(page)).includes('listening on'), { message: 'the list' });
        await page.screenshot({ path: saveArtifact(`network-${name}-${scheme}.png`) });
        await page.locator('button.net-app', { hasText: 'listening on 2 ports' }).click();
        await waitFor(async () => (await viewText(page)).includes('Processes'), { message: 'the inspector' });
        await page.screenshot({ path: saveArtifact(`network-inspector-${name}-${scheme}.png`) });
        await page.close();
      }
    }
  });
});
