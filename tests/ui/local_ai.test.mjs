// The Boost tab's Local AI card against the real program and the fake Ollama on 127.0.0.1:11434,
// started as the fake `ollama` program on the profile's PATH (so a restart from the page really
// replaces the server): not installed, stopped, running with and without models, a speed test
// under way, its buttons, the speed settings with their draft, a restart, and names from outside
// shown as text.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  BIG, PANEL, Profile, Program, ROOT, launchBrowser, morePolls, openPage, saveArtifact, waitFor,
  watchCalls,
} from './harness.mjs';

const GiB = 2 ** 30;
const FAKE = path.join(ROOT, 'tests', 'fakes', 'fake_ollama.py');
const HOSTILE = '<img src=x onerror="window.__pwned=1">"\'&amp;';

const INSTALLED = [
  { name: 'llama3.1:8b', size: 4920733696, params: '8.0B', quant: 'Q4_K_M' },
  { name: 'qwen2.5:14b', size: 9 * GiB, params: '14.8B', quant: 'Q4_K_M' },
  { name: 'phi3:mini', size: Math.round(2.2 * GiB), params: '3.8B', quant: 'Q4_0' },
  { name: HOSTILE, size: GiB },
];
// GPU shares 0.985 (shown as fully on the GPU), 0.5 and 0.004 (shown as the CPU's).
const LOADED = [
  { name: 'llama3.1:8b', size: 2e9, vram: 1.97e9 },
  { name: 'qwen2.5:14b', size: 10 * GiB, vram: 5 * GiB },
  { name: 'phi3:mini', size: 1e9, vram: 4e6 },
];

const read = (file) => { try { return fs.readFileSync(file, 'utf8'); } catch (e) { return ''; } };
const lines = (file) => read(file).split('\n').filter(Boolean).map((l) => JSON.parse(l));

describe('Local AI card', () => {
  let profile;
  let program;
  let browser;
  let bin;
  let config;
  let server = null;

  function setConfig(c) { fs.writeFileSync(config, JSON.stringify({ version: '0.5.7', ...c })); }
  const starts = () => lines(config + '.starts');
  const requests = (p) => lines(config + '.log').filter((r) => r.path === p);

  // The fake server as Ollama's own program, named `ollama` (the name a restart looks for).
  function installOllama(file = path.join(bin, 'ollama')) {
    const python = fs.realpathSync(fs.existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3');
    fs.writeFileSync(file, '#!' + python + '\n' + fs.readFileSync(FAKE, 'utf8').split('\n').slice(1).join('\n'));
    fs.chmodSync(file, 0o755);
    return file;
  }

  async function portAnswers() {
    try {
      return (await fetch('http://127.0.0.1:11434/api/version', { signal: AbortSignal.timeout(2000) })).ok;
    } catch (e) {
      return false;
    }
  }

  async function startOllama() {
    assert.equal(await portAnswers(), false, '127.0.0.1:11434 is taken: the fake Ollama needs it');
    server = await profile.spawn(path.join(bin, 'ollama'), ['serve'], { env: profile.env, stdio: 'ignore' });
    await waitFor(portAnswers, { timeout: 20000, message: 'the fake Ollama to answer' });
  }

  async function stopOllama() {
    if (server) {
      try { process.kill(server.pid, 'SIGKILL'); } catch (e) { /* already gone */ }
      server = null;
    }
    await waitFor(async () => !(await portAnswers()), { timeout: 20000, message: 'the fake Ollama to end' });
  }

  async function ollamaState() { return (await program.state('boost')).boost?.ollama; }

  async function boostPage({ geek = false, size = PANEL, theme = 'dark' } = {}) {
    const page = await browser.newPage(size, theme);
    await page.addInitScript((geek) => {
      if (!sessionStorage.getItem('set')) {
        localStorage.setItem('tab', 'boost');
        localStorage.setItem('geek', geek ? '1' : '0');
        sessionStorage.setItem('set', '1');
      }
    }, geek);
    const calls = watchCalls(page);
    await openPage(page, program, { big: size === BIG });
    return { page, calls, card: page.locator('.card.ollama') };
  }

  // Waits until the program itself reports these loaded models, so that a page opened next
  // draws them from its first poll.
  async function loadedAre(names) {
    await waitFor(async () => {
      const o = await ollamaState();
      return o && o.running && JSON.stringify(o.loaded.map((m) => m.name)) === JSON.stringify(names);
    }, { timeout: 30000, message: `loaded models ${names.join(', ')}` });
  }

  const cardText = async (card) => (await card.innerText()).replace(/\s+/g, ' ').trim();
  const cardSays = (card, re, message) =>
    waitFor(async () => re.test(await cardText(card)), { timeout: 30000, message: message || String(re) });

  before(async () => {
    profile = new Profile();
    bin = path.join(profile.root, 'bin');
    fs.mkdirSync(bin);
    config = path.join(profile.root, 'ollama.json');
    setConfig({ installed: INSTALLED, loaded: LOADED });
    Object.assign(profile.env, { PATH: bin + ':' + profile.env.PATH, FAKE_OLLAMA_CONFIG: config });
    // Autopilot off: it would tune and restart Ollama by itself once it rests.
    fs.mkdirSync(path.dirname(profile.settingsPath), { recursive: true });
    fs.writeFileSync(profile.settingsPath, JSON.stringify({ autopilot: false }));
    program = await Program.start(profile);
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    await program?.stop();
    profile?.cleanup();
  });

  test('without Ollama on the PC there is no card and no badge', async () => {
    assert.equal(fs.existsSync('/usr/local/bin/ollama'), false, 'this machine has an ollama of its own');
    const { page, calls } = await boostPage({ geek: true });
    await page.locator('.settings').waitFor();
    await morePolls(calls, 3);
    assert.equal((await program.state('boost')).boost.ollama, undefined);
    assert.equal(await page.locator('.card.ollama').count(), 0);
    assert.doesNotMatch(await page.textContent('#badges'), /AI ready/);
    await page.close();
  });

  test('installed but stopped: "Not running", the invitation, no model list', async () => {
    installOllama();
    const { page, card } = await boostPage({ geek: true });
    await cardSays(card, /Local AI · Ollama Not running/);
    assert.match(await cardText(card), /Open Ollama and Quorvane\+ tunes it for speed \(flash attention, leaner memory cache, the longest chat that fits\) and loads your model ahead of time\./);
    assert.equal(await card.locator('select[name="speedModel"]').count(), 0);
    assert.equal(await card.getByText('Test speed').count(), 0);
    // The speed settings can be looked at while Ollama is stopped.
    assert.equal(await card.locator('[data-fold="ollamaSettings"]').count(), 1);
    assert.doesNotMatch(await page.textContent('#badges'), /AI ready/);
    await page.close();
    for (const theme of ['dark', 'light']) {
      const shot = await boostPage({ geek: true, theme });
      await cardSays(shot.card, /Not running/);
      await shot.card.screenshot({ path: saveArtifact(`local-ai-stopped-${theme}.png`) });
      await shot.page.close();
    }
  });

  test('running: the version, one line per loaded model with its GPU pill, and the badge', async () => {
    await startOllama();
    const { page, card } = await boostPage();
    await cardSays(card, /Running · 0\.5\.7/);
    await waitFor(async () => (await card.locator('.models li').count()) === 3, { timeout: 30000, message: 'three loaded models' });
    const rows = await card.locator('.models li').allInnerTexts();
    assert.deepEqual(rows.map((r) => r.replace(/\s+/g, ' ').trim()), [
      'llama3.1:8b 1.9 GB 100% GPU',
      'qwen2.5:14b 10 GB 50% GPU / 50% CPU',
      'phi3:mini 0.9 GB CPU',
    ]);
    assert.deepEqual(await card.locator('.models .pill').evaluateAll((els) => els.map((e) => e.className)),
      ['pill green', 'pill accent', 'pill blue']);
    // Simple mode: no speed test and no settings.
    assert.equal(await card.locator('select[name="speedModel"]').count(), 0);
    assert.equal(await card.locator('[data-fold="ollamaSettings"]').count(), 0);
    assert.match(await page.textContent('#badges'), /🤖 AI ready/);
    await page.close();

    for (const theme of ['dark', 'light']) {
      for (const size of [PANEL, BIG]) {
        const shot = await boostPage({ geek: true, size, theme });
        await cardSays(shot.card, /Running · 0\.5\.7/);
        await shot.card.locator('[data-fold="ollamaSettings"]').click();
        await shot.card.getByText('Chat length', { exact: true }).waitFor();
        await shot.card.scrollIntoViewIfNeeded();
        await shot.page.screenshot({ path: saveArtifact(`local-ai-${size.width}-${theme}.png`) });
        await shot.card.screenshot({ path: saveArtifact(`local-ai-card-${size.width}-${theme}.png`) });
        await shot.page.close();
      }
    }
  });

  test('running with no model loaded says the VRAM is free', async () => {
    setConfig({ installed: INSTALLED, loaded: [] });
    const { page, card } = await boostPage();
    await cardSays(card, /Running · 0\.5\.7 No model loaded right now – your VRAM is free for the next one\./);
    assert.equal(await card.locator('.models').count(), 0);
    await page.close();
  });

  test('Test speed measures the chosen model and shows its words per second', async () => {
    setConfig({ installed: INSTALLED, loaded: [LOADED[1]] });
    await loadedAre(['qwen2.5:14b']);
    const { page, calls, card } = await boostPage({ geek: true });
    const list = card.locator('select[name="speedModel"]');
    // The first loaded model is chosen at first.
    await waitFor(async () => (await list.count()) === 1 && (await list.inputValue()) === 'qwen2.5:14b',
      { timeout: 30000, message: 'the loaded model chosen' });
    assert.deepEqual(await list.locator('option').allTextContents(), INSTALLED.map((m) => m.name));
    assert.match(await cardText(card), /How fast your model answers/);
    await list.selectOption('phi3:mini');
    await card.getByText('Test speed').click();
    assert.deepEqual(calls.actions.at(-1).body, { action: 'ollama.test', model: 'phi3:mini' });
    // 160 words in 4 s of generation.
    await cardSays(card, /40\.0 words\/s \(tokens\/s, phi3:mini\)/);
    const timed = requests('/api/generate').map((r) => JSON.parse(r.body)).filter((b) => 'prompt' in b);
    assert.deepEqual(timed.map((b) => b.model), ['phi3:mini']);
    // The choice stays while the model is still installed.
    await morePolls(calls, 2);
    assert.equal(await list.inputValue(), 'phi3:mini');
    await page.close();
  });

  test('while a test runs: "Testing …" and the button disabled, until Ollama goes away', async () => {
    setConfig({ installed: INSTALLED, loaded: [LOADED[0]], modes: { '/api/generate': 'hang' } });
    const { page, card } = await boostPage({ geek: true });
    const button = card.getByText('Test speed');
    await card.locator('select[name="speedModel"]').selectOption('llama3.1:8b');
    await button.click();
    await cardSays(card, /Testing llama3\.1:8b…/);
    assert.equal(await button.isDisabled(), true);
    assert.doesNotMatch(await cardText(card), /words\/s/);
    // The server ends under the hanging test: the test fails, the card says so.
    await stopOllama();
    await cardSays(card, /Local AI · Ollama Not running/);
    await waitFor(async () => (await ollamaState()).testing === '', { message: 'the failed test to end' });
    assert.equal(await card.getByText('Test speed').count(), 0);
    setConfig({ installed: INSTALLED, loaded: [LOADED[0]] });
    await startOllama();
    await cardSays(card, /Running · 0\.5\.7/);
    await waitFor(async () => (await card.getByText('Test speed').count()) === 1 &&
      !(await card.getByText('Test speed').isDisabled()), { message: 'Test speed enabled again' });
    // The last finished test is shown again.
    assert.match(await cardText(card), /40\.0 words\/s \(tokens\/s, phi3:mini\)/);
    await page.close();
  });

  test('the speed settings: a draft, Cancel, Apply restarts Ollama, Let Autopilot decide', async () => {
    setConfig({ installed: INSTALLED, loaded: [] });
    const { page, calls, card } = await boostPage({ geek: true });
    await cardSays(card, /Running · 0\.5\.7/);
    await card.locator('[data-fold="ollamaSettings"]').click();
    await cardSays(card, /Autopilot sets these for you when Ollama is idle( \(chat length \d+K fits this PC\))?\. Changing them restarts Ollama\./);
    const flash = card.locator('label.row', { hasText: 'Flash attention (faster, less memory)' });
    const apply = card.getByRole('button', { name: 'Apply' });
    assert.equal(await flash.locator('input').isChecked(), false);
    assert.equal(await apply.isDisabled(), true);
    assert.equal(await card.getByRole('button', { name: 'Cancel' }).count(), 0);
    assert.deepEqual(await card.locator('select[name="o.keepAlive"] option').allTextContents(),
      ['Default (5 min)', '30 minutes', '2 hours', 'Until unloaded']);
    assert.deepEqual(await card.locator('select[name="o.contextLength"] option').allTextContents(),
      ['Default', '8K', '16K', '32K', '64K', '128K']);

    // A change makes a draft; Cancel drops it and nothing was sent.
    const sent = calls.actions.length;
    await flash.click();
    await waitFor(async () => !(await apply.isDisabled()), { message: 'Apply enabled by the draft' });
    await card.getByRole('button', { name: 'Cancel' }).click();
    await waitFor(async () => await apply.isDisabled(), { message: 'Apply disabled again' });
    assert.equal(await flash.locator('input').isChecked(), false);
    assert.equal(await card.getByRole('button', { name: 'Cancel' }).count(), 0);
    // The draft survives polls that redraw the card.
    await flash.click();
    await card.locator('select[name="o.contextLength"]').selectOption('16384');
    await card.locator('select[name="o.keepAlive"]').selectOption('2h');
    await morePolls(calls, 2);
    assert.equal(await flash.locator('input').isChecked(), true);
    assert.equal(await card.locator('select[name="o.contextLength"]').inputValue(), '16384');
    assert.equal(calls.actions.length, sent, 'nothing sent before Apply');

    // The restarted server waits at a gate, so that the restart is seen under way.
    const gate = path.join(profile.root, 'gate');
    fs.mkdirSync(path.join(profile.root, 'real'));
    const real = installOllama(path.join(profile.root, 'real', 'ollama'));
    const startsBefore = starts().length;
    fs.writeFileSync(path.join(bin, 'ollama'),
      `#!/bin/sh\nwhile [ ! -e '${gate}' ]; do sleep 0.1; done\nexec '${real}' "$@"\n`);
    await apply.click();
    assert.deepEqual(calls.actions.at(-1).body, {
      action: 'ollama.apply',
      settings: { keepAlive: '2h', flashAttention: true, smallerCache: false, oneModel: false, contextLength: 16384 },
    });
    assert.equal(typeof calls.actions.at(-1).body.settings.contextLength, 'number');
    await cardSays(card, /Local AI · Ollama Restarting…/);
    assert.match(await page.textContent('#view'), /Apply/);
    fs.writeFileSync(gate, '');
    await waitFor(() => starts().length === startsBefore + 1, { timeout: 30000, message: 'Ollama started again' });
    const env = starts().at(-1).env;
    assert.deepEqual(starts().at(-1).args, ['serve']);
    assert.equal(env.OLLAMA_FLASH_ATTENTION, '1');
    assert.equal(env.OLLAMA_CONTEXT_LENGTH, '16384');
    assert.equal(env.OLLAMA_KEEP_ALIVE, '2h');
    assert.equal(env.OLLAMA_KV_CACHE_TYPE, undefined);
    await cardSays(card, /Running · 0\.5\.7/, 'running again after the restart');
    await cardSays(card, /You set these yourself, so Autopilot leaves them alone\. Let Autopilot decide/);
    assert.equal(await flash.locator('input').isChecked(), true);
    assert.equal(await card.locator('select[name="o.keepAlive"]').inputValue(), '2h');
    assert.equal(await apply.isDisabled(), true);

    await card.getByText('Let Autopilot decide').click();
    assert.deepEqual(calls.actions.at(-1).body, { action: 'ollama.auto' });
    await cardSays(card, /Autopilot sets these for you when Ollama is idle/);
    assert.equal((await ollamaState()).manual, false);
    await page.close();
  });

  test('names and texts from Ollama are shown as text', async () => {
    setConfig({ version: '<i>9</i>', installed: INSTALLED, loaded: [{ name: HOSTILE, size: GiB, vram: GiB }] });
    await loadedAre([HOSTILE]);
    const { page, calls, card } = await boostPage({ geek: true });
    await cardSays(card, /Running · <i>9<\/i>/);
    await waitFor(async () => (await card.locator('.models li').count()) === 1, { timeout: 30000, message: 'the loaded model' });
    // Cut short in the row, the whole name is its tooltip.
    assert.equal((await card.locator('.model-name').innerText()), HOSTILE);
    assert.equal((await card.locator('.model-name').getAttribute('title')), HOSTILE);
    await card.screenshot({ path: saveArtifact('local-ai-outside-names.png') });
    // The size stays on one line beside the long name.
    const size = card.locator('.models li .muted');
    assert.equal(await size.innerText(), '1 GB');
    const box = await size.boundingBox();
    const line = await size.evaluate((e) => parseFloat(getComputedStyle(e).lineHeight) || 0);
    assert.ok(line === 0 || box.height < line * 1.5, `the size wraps: ${box.height}px for lines of ${line}px`);
    assert.equal(await card.locator('img, .card-right i').count(), 0);
    const list = card.locator('select[name="speedModel"]');
    await waitFor(async () => (await list.inputValue()) === HOSTILE, { message: 'the loaded model chosen' });
    assert.equal((await list.locator('option').last().textContent()), HOSTILE);
    await card.getByText('Test speed').click();
    assert.deepEqual(calls.actions.at(-1).body, { action: 'ollama.test', model: HOSTILE });
    await waitFor(async () => requests('/api/generate').some((r) => JSON.parse(r.body).model === HOSTILE),
      { message: 'the model asked for by its own name' });
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.deepEqual(page.errors || [], []);
    await page.close();
  });
});
