// The VRAM tab against the real program, a fake Ollama on 127.0.0.1:11434 and LM Studio files
// in the profile: the verdict pills, how many rows show, the empty texts, "In memory now", and
// the adapter cards (drawn from the real reply with only its "gpus" replaced: the test machine
// has no graphics card).
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  BIG, PANEL, Profile, Program, ROOT, launchBrowser, openPage, saveArtifact, viewText, waitFor,
} from './harness.mjs';

const GiB = 2 ** 30;
const FAKE = path.join(ROOT, 'tests', 'fakes', 'fake_ollama.py');

const INSTALLED = [
  { name: 'llama3.1:8b', size: 4920733696, params: '8.0B', quant: 'Q4_K_M' },
  { name: 'qwen2.5:14b', size: 9 * GiB, params: '14.8B', quant: 'Q4_K_M' },
  { name: 'llama3.1:70b', size: 40 * GiB, params: '70.6B', quant: 'Q4_0' },
  { name: 'phi3:mini', size: Math.round(2.2 * GiB), params: '3.8B', quant: 'Q4_0' },
  { name: 'tinyllama', size: 600e6, params: '1B', quant: 'Q8_0' },
];

// A sparse file of a real size.
function sparse(file, size) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.closeSync(fs.openSync(file, 'w'));
  fs.truncateSync(file, size);
}

async function startFake(configFile) {
  const proc = spawn('python3', [FAKE, configFile, '11434'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const first = await new Promise((resolve) => proc.stdout.once('data', (d) => resolve(String(d))));
  assert.match(first, /ready/, `the fake Ollama could not listen on 127.0.0.1:11434: ${first}`);
  return proc;
}

describe('VRAM tab', () => {
  let profile;
  let program;
  let browser;
  let fake;
  let configFile;

  function setConfig(c) { fs.writeFileSync(configFile, JSON.stringify(c)); }

  async function vramPage({ geek = false, size = PANEL, theme = 'dark', gpus = null } = {}) {
    const page = await browser.newPage(size, theme);
    await page.addInitScript((geek) => {
      if (!sessionStorage.getItem('set')) {
        localStorage.setItem('tab', 'vram');
        localStorage.setItem('geek', geek ? '1' : '0');
        sessionStorage.setItem('set', '1');
      }
    }, geek);
    if (gpus) {
      await page.route('**/api/state**', async (route) => {
        const response = await route.fetch();
        const doc = await response.json();
        if (doc.vram) doc.vram.gpus = gpus;
        await route.fulfill({ response, json: doc });
      });
    }
    await openPage(page, program, { big: size === BIG });
    return page;
  }

  before(async () => {
    profile = new Profile();
    configFile = path.join(profile.root, 'ollama.json');
    setConfig({ installed: INSTALLED, loaded: [{ name: 'llama3.1:8b', size: 6 * GiB, vram: 3 * GiB }] });
    fake = await startFake(configFile);
    const lm = path.join(profile.home, '.lmstudio', 'models', 'lmstudio-community');
    sparse(path.join(lm, 'Mistral-7B-Instruct-v0.3-GGUF', 'Mistral-7B-Instruct-v0.3-Q4_K_M.gguf'), 4372812000);
    sparse(path.join(lm, 'Mistral-7B-Instruct-v0.3-GGUF', 'mmproj-model-f16.gguf'), 600e6);
    sparse(path.join(lm, 'gemma-2-2b-it-GGUF', 'gemma-2-2b-it-Q8_0.gguf'), Math.round(2.7 * GiB));
    program = await Program.start(profile);
    browser = await launchBrowser();
    // The first request starts the LM Studio scan; a later one lists its models.
    await waitFor(async () => {
      const v = (await program.state('vram')).vram;
      return v && v.models.length === 7 && v.ollamaRunning ? v : null;
    }, { timeout: 30000, message: 'seven models in the vram section' });
  });

  after(async () => {
    await browser?.close();
    await program?.stop();
    fake?.kill();
    profile?.cleanup();
  });

  test('Simple mode shows four models with their verdict pills', async () => {
    const page = await vramPage();
    await page.waitForSelector('.model-row .pill');
    const rows = await page.locator('.models .model-row').count();
    assert.equal(rows, 4);
    const pills = await page.locator('.models .pill').allInnerTexts();
    assert.ok(pills.every((p) => ['Fits in RAM (CPU)', 'Too big'].includes(p)), pills.join(', '));
    // Largest first: the 70B model leads and is too big for this machine.
    assert.match(await page.locator('.model-row').first().innerText(), /llama3\.1:70b[\s\S]*Too big/);
    assert.equal(await page.locator('.pill.warn').first().getAttribute('title'),
      "It needs more memory than the PC has free for it, so Linux would swap to disk and it would be very slow. Use a smaller or more compressed (Q4) version.");
    const text = await viewText(page);
    assert.match(text, /Switch to Geek to see which apps use your VRAM right now/);
    assert.doesNotMatch(text, /mmproj/);
    await page.screenshot({ path: saveArtifact('vram-panel-dark.png'), fullPage: true });
    await page.close();
  });

  test('Geek mode shows six, then all, then fewer, and what is in memory', async () => {
    const page = await vramPage({ geek: true, size: BIG, theme: 'light' });
    await page.waitForSelector('.model-row .pill');
    assert.equal(await page.locator('.models .model-row .pill').count(), 6);
    await page.getByText('Show all 7').click();
    await waitFor(async () => (await page.locator('.models .model-row .pill').count()) === 7);
    await page.getByText('Show fewer').click();
    await waitFor(async () => (await page.locator('.models .model-row .pill').count()) === 6);
    const text = await viewText(page);
    assert.match(text, /In memory now/);
    assert.match(text, /llama3\.1:8b 6\.0 GB · 50% on the GPU|llama3\.1:8b 6 GB · 50% on the GPU/);
    assert.match(text, /LM Studio · 7B · Q4_K_M · needs ~/);
    assert.match(text, /Using graphics memory now/);
    await page.screenshot({ path: saveArtifact('vram-big-light.png'), fullPage: true });
    await page.close();
  });

  test('adapter cards: dedicated at 0 % and 95 %, and built-in graphics', async () => {
    const gpus = [
      { name: 'NVIDIA GeForce RTX 4070', vendor: 'NVIDIA', integrated: false, dedicatedGB: 12, usedGB: 0, sharedGB: 16, sharedUsedGB: 0.2, util: 3 },
      { name: 'AMD Radeon RX 7600', vendor: 'AMD', integrated: false, dedicatedGB: 8, usedGB: 7.6, sharedGB: 16, sharedUsedGB: 1.5, util: 97 },
      { name: 'Intel UHD Graphics 770', vendor: 'Intel', integrated: true, dedicatedGB: 0.1, usedGB: 0, sharedGB: 16, sharedUsedGB: 4, util: 12 },
    ];
    for (const theme of ['dark', 'light']) {
      for (const size of [PANEL, BIG]) {
        const page = await vramPage({ geek: true, size, theme, gpus });
        await page.waitForSelector('.vram-card');
        const cards = await page.locator('.vram-card').allInnerTexts();
        assert.equal(cards.length, 3);
        assert.match(cards[0], /0%[\s\S]*VRAM: 0\.0 of 12 GB in use · 12 GB free for AI models/);
        assert.match(cards[1], /95%[\s\S]*VRAM: 7\.6 of 8 GB in use · 0\.4 GB free for AI models/);
        assert.match(cards[1], /Busy: 97%/);
        assert.match(cards[2], /Built-in graphics – no VRAM of its own\. It borrows up to 16 GB of the PC's memory\./);
        assert.match(cards[2], /Borrowed now: 4\.0 GB · Busy: 12%/);
        assert.equal(await page.locator('.vram-card .ring-arc.warn').count(), 1);
        await page.screenshot({ path: saveArtifact(`vram-gpus-${size.width}-${theme}.png`), fullPage: true });
        await page.close();
      }
    }
  });

  test('the empty texts with and without Ollama', async () => {
    // An empty LM Studio folder and no installed models.
    fs.rmSync(path.join(profile.home, '.lmstudio'), { recursive: true, force: true });
    setConfig({ installed: [], loaded: [] });
    const page = await vramPage({ geek: true });
    await waitFor(async () => /No downloaded models found yet – pull one in Ollama/.test(await viewText(page)),
      { timeout: 90000, message: 'the empty text while Ollama runs' });
    assert.match(await viewText(page), /No model loaded – all the VRAM is free for other work\./);
    setConfig({ modes: { '/api/version': 'status500' }, installed: [], loaded: [] });
    // The installed list stays known while Ollama is down; it is empty here already.
    await waitFor(async () => /Open Ollama \(or download a model in LM Studio\)/.test(await viewText(page)),
      { timeout: 30000, message: 'the empty text without Ollama' });
    assert.doesNotMatch(await viewText(page), /In memory now/);
    await page.close();
  });
});
