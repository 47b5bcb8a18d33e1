// The routine card against the real program: a store a week old in settings.json (dates
// relative to the program's local today, its zone set to UTC) makes real suggestions; they
// are answered both ways by clicking; an accepted routine shows as a line with "Stop"; the
// learning line shows only on Boost while a week has not passed.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  BIG, PANEL, Profile, Program, launchBrowser, openPage, saveArtifact, viewText, waitFor,
} from './harness.mjs';

const DAY = 86400;
const KEY = 'qvroutine';
const TITLE = 'Qvroutine gets busy around 3 PM most days';
const LEARNING = 'Learning your routine – day 1 of 7. After a week it suggests what Autopilot can do ' +
  'for you in Boost, VRAM, Disk and Network.';

function isoDate(unix) { return new Date(unix * 1000).toISOString().slice(0, 10); }

// Five boosts at 15:00 on the days before today, two clean-ups, three network apps seen on
// three days: one suggestion each for Boost, Disk and Network.
function weekOldStore() {
  const now = Math.floor(Date.now() / 1000);
  const days = (n, value) => Object.fromEntries(
    Array.from({ length: n }, (_, i) => [isoDate(now - (i + 1) * DAY), value]));
  return {
    started: now - 10 * DAY,
    boostDays: { [KEY]: days(5, 15) },
    boostNames: { [KEY]: 'Qvroutine' },
    cleans: { temp: [now - 5 * DAY, now - 2 * DAY] },
    netPeak: { '/usr/bin/a': days(3, 4), '/usr/bin/b': days(3, 5), '/usr/bin/c': days(3, 6) },
    netNames: { '/usr/bin/a': 'a', '/usr/bin/b': 'b', '/usr/bin/c': 'c' },
  };
}

function writeSettings(profile, settings) {
  fs.mkdirSync(path.dirname(profile.settingsPath), { recursive: true });
  fs.writeFileSync(profile.settingsPath, JSON.stringify(settings));
}

describe('Routine card', () => {
  let profile;
  let program;
  let fresh;        // a second profile whose store does not exist yet
  let freshProgram;
  let browser;

  async function openOn(p, tab, { size = PANEL, theme = 'dark', geek = false } = {}) {
    const page = await browser.newPage(size, theme);
    await page.addInitScript(([tab, geek]) => {
      if (!sessionStorage.getItem('set')) {
        localStorage.setItem('tab', tab);
        localStorage.setItem('geek', geek ? '1' : '0');
        sessionStorage.setItem('set', '1');
      }
    }, [tab, geek]);
    await openPage(page, p, { big: size === BIG });
    return page;
  }

  async function shot(page, name) {
    const file = saveArtifact(`routines-${name}.png`);
    await page.screenshot({ path: file });
    fs.copyFileSync(file, path.join('/tmp', `routines-${name}.png`));
  }

  before(async () => {
    profile = new Profile();
    profile.env.TZ = 'UTC';
    writeSettings(profile, { autopilot: true, routines: weekOldStore() });
    program = await Program.start(profile);
    fresh = new Profile();
    freshProgram = await Program.start(fresh);
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    await program?.stop();
    await freshProgram?.stop();
    profile?.cleanup();
    fresh?.cleanup();
  });

  test('with Autopilot off a suggestion says it runs when Autopilot is on', async () => {
    const NOTE = ' (Runs when Autopilot is on.)';
    const detail = 'Get ready for it and boost it the moment it starts, without waiting.';
    await program.action('setting.set', { key: 'autopilot', value: false });
    const page = await openOn(program, 'boost');
    const text = page.locator('.card.routine.suggested .routine-detail');
    await waitFor(async () => (await text.innerText()) === detail + NOTE, { message: 'the note' });
    await shot(page, 'autopilot-off-470-dark');
    await program.action('setting.set', { key: 'autopilot', value: true });
    await waitFor(async () => (await text.innerText()) === detail, { message: 'the note to go' });
    await page.close();
    // A tab that never got the Boost section does not know the switch: no note there.
    await program.action('setting.set', { key: 'autopilot', value: false });
    const network = await openOn(program, 'network');
    const card = network.locator('.card.routine.suggested');
    await card.waitFor();
    assert.equal(await card.locator('.routine-title').innerText(), 'It knows how busy your apps usually are online');
    assert.doesNotMatch(await card.innerText(), /Runs when Autopilot is on/);
    await program.action('setting.set', { key: 'autopilot', value: true });
    await network.close();
  });

  test('a suggestion answered yes becomes a line with Stop, and Stop takes it away', async () => {
    const page = await openOn(program, 'boost');
    const card = page.locator('.card.routine.suggested');
    await card.waitFor();
    assert.equal(await card.locator('.routine-kicker').innerText(), '✨ Learned this week');
    assert.equal(await card.locator('.routine-title').innerText(), TITLE);
    assert.equal(await card.locator('.routine-detail').innerText(),
      'Get ready for it and boost it the moment it starts, without waiting.');
    for (const size of [PANEL, BIG]) {
      for (const theme of ['dark', 'light']) {
        const p = await openOn(program, 'boost', { size, theme });
        await p.locator('.card.routine.suggested').waitFor();
        await shot(p, `suggested-${size.width}-${theme}`);
        await p.close();
      }
    }

    await card.getByRole('button', { name: 'Yes, do it automatically' }).click();
    await waitFor(async () => (await page.locator('#toast').innerText()).includes(
      'Routine on – Autopilot does it from now on.'), { message: 'the toast' });
    const line = page.locator('.card.routine.on');
    await line.waitFor();
    assert.equal(await line.locator('.routine-title').innerText(), TITLE);
    assert.equal(await line.locator('.routine-detail').count(), 0, 'no detail in Simple mode');
    const stop = line.getByRole('button', { name: 'Stop' });
    assert.equal(await stop.getAttribute('title'), 'Autopilot stops doing this');
    assert.equal(profile.settings().routines.decisions[`boost:${KEY}`], true);

    for (const size of [PANEL, BIG]) {
      for (const theme of ['dark', 'light']) {
        const p = await openOn(program, 'boost', { size, theme, geek: true });
        const on = p.locator('.card.routine.on');
        await on.waitFor();
        assert.equal(await on.locator('.routine-detail').innerText(),
          'Get ready for it and boost it the moment it starts, without waiting.', 'Geek shows the detail');
        await shot(p, `on-${size.width}-${theme}`);
        await p.close();
      }
    }

    await stop.click();
    await waitFor(async () => (await page.locator('.card.routine').count()) === 0, { message: 'the line to go' });
    assert.equal(profile.settings().routines.decisions[`boost:${KEY}`], false);
    await page.close();
  });

  test('a suggestion answered no is gone from its tab', async () => {
    const page = await openOn(program, 'disk');
    const card = page.locator('.card.routine.suggested');
    await card.waitFor();
    assert.equal(await card.locator('.routine-title').innerText(), 'You clean the old temporary files yourself');
    assert.match(await card.locator('.routine-detail').innerText(), /temporary files Linux and apps leave behind/);
    await card.getByRole('button', { name: 'No thanks' }).click();
    await waitFor(async () => (await page.locator('#toast').innerText()).includes('Routine turned off.'),
      { message: 'the toast' });
    await waitFor(async () => (await page.locator('.card.routine').count()) === 0, { message: 'the card to go' });
    assert.equal(profile.settings().routines.decisions['disk:weekly'], false);
    await page.close();
  });

  test('the learning line shows only on Boost before a week has passed', async () => {
    for (const [tab, shows] of [['boost', true], ['vram', false], ['disk', false], ['network', false]]) {
      const page = await openOn(freshProgram, tab);
      await waitFor(async () => {
        const s = await freshProgram.state(tab);
        return s.routines && s.routines.day === 1;
      }, { message: 'the routines of a new store' });
      // The page has drawn from a state document with its routines once open.
      if (shows) {
        const line = page.locator('.card.routine.learning');
        await line.waitFor();
        assert.ok((await line.innerText()).includes(LEARNING), await line.innerText());
        await shot(page, 'learning-470-dark');
      } else {
        assert.equal(await page.locator('.card.routine').count(), 0, tab);
      }
      await page.close();
    }
  });
});
