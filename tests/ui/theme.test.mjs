// The page's light or dark mode and its tint follow the desktop, not the browser: the real
// program asks a real gsettings (its keyfile backend in the test's HOME) for GNOME's colour
// scheme and wallpaper, a picture made here; the palette button turns the tint off.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { after, before, describe, test } from 'node:test';
import {
  BIG, PANEL, Profile, Program, launchBrowser, openPage, saveArtifact, waitFor,
} from './harness.mjs';

// The page's own palettes (theme.css), used when no tint is taken.
const PLAIN_BG = { dark: 'rgb(29, 28, 35)', light: 'rgb(243, 243, 245)' };

function crc32(bytes) {
  let crc = 0xffffffff;
  for (const b of bytes) {
    crc ^= b;
    for (let k = 0; k < 8; k++) crc = crc & 1 ? 0xedb88320 ^ (crc >>> 1) : crc >>> 1;
  }
  return (crc ^ 0xffffffff) >>> 0;
}

// A PNG of one colour, width × height, 8-bit RGB.
function solidPng(width, height, [r, g, b]) {
  const chunk = (type, data) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(type, 4, 'latin1');
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
    return Buffer.concat([head, data, crc]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8; // bits per channel
  ihdr[9] = 2; // RGB
  const row = Buffer.alloc(1 + width * 3);
  for (let x = 0; x < width; x++) row.set([r, g, b], 1 + x * 3);
  const pixels = Buffer.concat(Array.from({ length: height }, () => row));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr), chunk('IDAT', zlib.deflateSync(pixels)), chunk('IEND', Buffer.alloc(0)),
  ]);
}

function channels(css) {
  const m = /^rgba?\((\d+),\s*(\d+),\s*(\d+)/.exec(css);
  assert.ok(m, `a colour: ${css}`);
  return m.slice(1, 4).map(Number);
}

// WCAG relative luminance and contrast, to check that the page's text stays readable on the
// tint (7: WCAG's enhanced level for body text).
function luminance(css) {
  const [r, g, b] = channels(css).map((v) => {
    const c = v / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}
function contrast(a, b) {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

async function look(page) {
  return page.evaluate(() => ({
    theme: document.documentElement.getAttribute('data-theme'),
    bg: getComputedStyle(document.body).backgroundColor,
    text: getComputedStyle(document.body).color,
  }));
}

describe('theme from the desktop', () => {
  let profile;
  let program;
  let browser;
  const gsettings = (...args) => execFileSync('gsettings', args, { env: profile.env, encoding: 'utf8' });

  before(async () => {
    profile = new Profile();
    profile.env.GSETTINGS_BACKEND = 'keyfile';
    const wallpaper = path.join(profile.root, 'red sea.png');
    fs.writeFileSync(wallpaper, solidPng(96, 64, [200, 30, 40]));
    gsettings('set', 'org.gnome.desktop.interface', 'color-scheme', 'prefer-dark');
    gsettings('set', 'org.gnome.desktop.background', 'picture-uri',
      'file://' + wallpaper.split('/').map(encodeURIComponent).join('/'));
    assert.equal(gsettings('get', 'org.gnome.desktop.interface', 'color-scheme').trim(), "'prefer-dark'");
    program = await Program.start(profile);
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await program?.stop();
    profile?.cleanup();
  });

  test('the desktop mode and the wallpaper tint win over the browser, and follow changes', async () => {
    const state = await program.state();
    assert.equal(state.matchWallpaper, true, 'matching the wallpaper is on by default');
    assert.equal(state.theme.dark, true);
    assert.match(state.theme.background, /^rgb\(\d+,\d+,\d+\)$/);

    // The browser says light; the desktop says dark.
    const page = await browser.newPage(PANEL, 'light');
    await openPage(page, program);
    let seen = await look(page);
    assert.equal(seen.theme, 'dark');
    assert.deepEqual(channels(seen.bg), channels(state.theme.background));
    const [r, g, b] = channels(seen.bg);
    assert.ok(r > g && r > b, `a red tint from the red wallpaper: ${seen.bg}`);
    assert.ok(contrast(seen.bg, seen.text) >= 7, `the light text readable on ${seen.bg}`);
    await page.screenshot({ path: saveArtifact('theme-wallpaper-dark-panel.png') });
    await page.setViewportSize(BIG);
    await page.screenshot({ path: saveArtifact('theme-wallpaper-dark-big.png') });

    // The desktop turns light: the page follows within a few polls.
    gsettings('set', 'org.gnome.desktop.interface', 'color-scheme', 'prefer-light');
    await waitFor(async () => (await look(page)).theme === 'light', { timeout: 20000, message: 'light mode' });
    const light = (await program.state()).theme;
    assert.equal(light.dark, false);
    await waitFor(async () => (await look(page)).bg.replace(/\s/g, '') === light.background,
      { message: 'the light tint' });
    seen = await look(page);
    const [lr, lg, lb] = channels(seen.bg);
    assert.ok(lr > lg && lr > lb, `still the wallpaper's red: ${seen.bg}`);
    assert.ok(contrast(seen.bg, seen.text) >= 7, `the dark text readable on ${seen.bg}`);
    await page.screenshot({ path: saveArtifact('theme-wallpaper-light-big.png') });
    await page.setViewportSize(PANEL);
    await page.screenshot({ path: saveArtifact('theme-wallpaper-light-panel.png') });

    // The palette button turns the tint off: the page's own light palette again.
    await page.click('#palette');
    await waitFor(async () => (await look(page)).bg === PLAIN_BG.light, { message: 'the plain light palette' });
    const plain = await program.state();
    assert.equal(plain.matchWallpaper, false);
    assert.deepEqual(plain.theme, { dark: false, background: '', card: '' });
    assert.equal((await look(page)).theme, 'light');
    assert.deepEqual(page.errors || [], []);
    await page.close();
  });

  test('without a word from the desktop the page follows the browser', async () => {
    // Neither the portal nor GNOME says a mode: none is sent, nor any tint.
    gsettings('set', 'org.gnome.desktop.interface', 'color-scheme', 'default');
    await waitFor(async () => (await program.state()).theme.dark === null,
      { timeout: 20000, message: 'no mode from the desktop' });
    for (const scheme of ['light', 'dark']) {
      const page = await browser.newPage(PANEL, scheme);
      await openPage(page, program);
      const seen = await look(page);
      assert.equal(seen.theme, scheme);
      assert.equal(seen.bg, PLAIN_BG[scheme]);
      await page.close();
    }
  });
});
