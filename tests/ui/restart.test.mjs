// The Boost tab's restart block against the real program: the live line while the watch over
// the system's start-up calms apps (the program in a time namespace where the system started
// 20 s ago), and the summary of earlier start-ups in Simple and Geek modes.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  BIG, PANEL, Profile, Program, launchBrowser, openPage, saveArtifact, viewText, waitFor,
} from './harness.mjs';

// Run as root, the program serves the desktop user's apps (as sudo names that user): the
// start-up apps run as such a user, one with no account.
const DESKTOP_UID = 61234;
const asRoot = process.getuid() === 0;
const STARTUP_APPS = ['qvalpha', 'qvbravo', 'qvcharlie', 'qvdelta', 'qvecho'];

function writeSettings(profile, settings) {
  fs.mkdirSync(path.dirname(profile.settingsPath), { recursive: true });
  fs.writeFileSync(profile.settingsPath, JSON.stringify(settings));
}

function known(names) {
  return Object.fromEntries(names.map((n) => [n, { name: n, seen: 2, cpuSec: 120 }]));
}

async function boostPage(browser, program, { geek = false, size = PANEL, scheme = 'dark' } = {}) {
  const page = await browser.newPage(size, scheme);
  await page.addInitScript((geek) => {
    localStorage.setItem('tab', 'boost');
    localStorage.setItem('geek', geek ? '1' : '0');
  }, geek);
  await openPage(page, program, { big: size === BIG });
  return page;
}

async function shots(browser, program, name, check) {
  for (const [size, label] of [[PANEL, 'panel'], [BIG, 'big']]) {
    for (const scheme of ['dark', 'light']) {
      const page = await boostPage(browser, program, { size, scheme, geek: size === BIG });
      await check(page);
      await page.locator('.restarts').scrollIntoViewIfNeeded();
      await page.screenshot({ path: saveArtifact(`${name}-${label}-${scheme}.png`) });
      assert.deepEqual(page.errors || [], []);
      await page.close();
    }
  }
}

describe('Restart block while the start-up is watched', () => {
  let profile;
  let program;
  let browser;

  before(async () => {
    profile = new Profile({ bootSeconds: 20 });
    assert.ok(await profile.namespace.start(), 'no private namespace to set the boot time in');
    if (asRoot) {
      profile.env.SUDO_UID = String(DESKTOP_UID);
      fs.chmodSync(profile.root, 0o755);
    }
    writeSettings(profile, { autopilot: false, startupApps: known(STARTUP_APPS) });
    const bin = path.join(profile.root, 'bin');
    fs.mkdirSync(bin, { mode: 0o755 });
    for (const name of STARTUP_APPS) {
      fs.copyFileSync('/usr/bin/sleep', path.join(bin, name));
      await profile.spawn(path.join(bin, name), ['600'], { uid: asRoot ? DESKTOP_UID : undefined, stdio: 'ignore' });
    }
    program = await Program.start(profile);
    browser = await launchBrowser();
    await waitFor(async () => {
      const r = (await program.state('boost')).boost.autopilot.restarts;
      return r.watching === true && r.calmingNow.length === STARTUP_APPS.length;
    }, { timeout: 20000, message: 'the five start-up apps to be calmed' });
  });
  after(async () => {
    await browser?.close();
    await program?.stop();
    profile?.cleanup();
  });

  test('the live line names four of the calmed apps and counts the rest', async () => {
    const page = await boostPage(browser, program);
    const live = page.locator('.restarts .live');
    await waitFor(async () => (await live.count()) === 1, { message: 'the live line' });
    const text = (await live.innerText()).replace(/\s+/g, ' ').trim();
    assert.match(text, /^Starting up – \d+ s since \w+ started\. Calming qvalpha, qvbravo, qvcharlie, qvdelta and 1 more until your PC is ready\.$/);
    assert.equal(await page.locator('.restarts .live .dot.on').count(), 1);
    // While watching, no summary of earlier start-ups.
    assert.doesNotMatch(await viewText(page), /after the last restart/);
    await page.close();
  });

  test('screenshots', async () => {
    await shots(browser, program, 'restart-live', async (page) => {
      await waitFor(async () => (await page.locator('.restarts .live').count()) === 1, { message: 'the live line' });
    });
  });
});

describe('Restart block after earlier start-ups', () => {
  let profile;
  let program;
  let browser;

  before(async () => {
    profile = new Profile();
    writeSettings(profile, {
      autopilot: false,
      startupApps: known(['qvbravo', 'qvalpha']),
      restartCount: 3,
      restarts: [
        { date: 'Dec 14, 8:02 AM', readySec: 100, calmed: [], busy: ['qvalpha', 'qvbravo'] },
        { date: 'Dec 15, 8:01 AM', readySec: 80, calmed: [], busy: ['qvalpha', 'qvbravo'] },
        { date: 'Dec 16, 8:00 AM', readySec: 47, calmed: ['qvalpha', 'qvbravo'], busy: ['qvalpha'] },
      ],
    });
    program = await Program.start(profile);
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await program?.stop();
    profile?.cleanup();
  });

  test('Simple mode: the last ready time, how much faster, and what it calms', async () => {
    const r = (await program.state('boost')).boost.autopilot.restarts;
    assert.equal(r.watching, undefined);
    assert.equal(r.first, '1 min 40 s');
    assert.equal(r.faster, 53);
    const page = await boostPage(browser, program);
    const block = page.locator('.restarts');
    await waitFor(async () => (await block.count()) === 1, { message: 'the restart block' });
    const text = (await block.innerText()).replace(/\s+/g, ' ');
    assert.match(text, /Ready 47 s after the last restart · 53 s faster than the first restart \(1 min 40 s\)/);
    assert.match(text, /Calms at startup: qvalpha, qvbravo/);
    assert.equal(await page.locator('.restarts .spark').count(), 0, 'no history in Simple mode');
    // Not started with the system in this profile: the hint offers it.
    assert.match(text, /Turn on Start with \w+ so Quorvane\+ can speed up every restart/);
    await page.close();
  });

  test('Geek mode: the history of the kept start-ups', async () => {
    const page = await boostPage(browser, program, { geek: true });
    await waitFor(async () => (await page.locator('.restarts .spark').count()) === 1, { message: 'the history' });
    const text = (await page.locator('.restarts').innerText()).replace(/\s+/g, ' ');
    assert.match(text, /Last 3 restarts · lower is faster/);
    await page.close();
  });

  test('screenshots', async () => {
    await shots(browser, program, 'restart-summary', async (page) => {
      await waitFor(async () => (await page.locator('.restarts').count()) === 1, { message: 'the restart block' });
    });
  });
});
