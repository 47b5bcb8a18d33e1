// Starts the real program on a throwaway profile and drives its page in Debian's Chromium.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';
import { chromium } from 'playwright-core';

export const ROOT = path.resolve(import.meta.dirname, '..', '..');
export const BIN = path.resolve(process.env.QUORVANE_BIN || path.join(ROOT, 'build', 'linux', 'quorvane'));
export const ARTIFACTS = path.join(ROOT, 'build', 'ui-artifacts');
export const PANEL = { width: 470, height: 880 };
export const BIG = { width: 1100, height: 760 };

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Waits until fn() returns something truthy and returns it; fails with the message otherwise.
export async function waitFor(fn, { timeout = 10000, interval = 100, message = 'condition' } = {}) {
  const deadline = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      last = await fn();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    if (Date.now() > deadline) {
      throw new Error(`timed out waiting for ${message}` + (last instanceof Error ? `: ${last.message}` : ''));
    }
    await sleep(interval);
  }
}

// A private HOME with its XDG folders, so each program has its own settings, lock and address.
export class Profile {
  constructor() {
    this.root = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-ui-'));
    this.home = path.join(this.root, 'home');
    this.runtime = path.join(this.root, 'run');
    fs.mkdirSync(this.home, { recursive: true });
    fs.mkdirSync(this.runtime, { mode: 0o700 });
    this.env = { ...process.env };
    Object.assign(this.env, {
      HOME: this.home,
      XDG_CONFIG_HOME: path.join(this.home, '.config'),
      XDG_DATA_HOME: path.join(this.home, '.local', 'share'),
      XDG_CACHE_HOME: path.join(this.home, '.cache'),
      XDG_RUNTIME_DIR: this.runtime,
    });
    // No display and no session bus: the program runs quietly and opens no window.
    for (const k of ['DISPLAY', 'WAYLAND_DISPLAY', 'DBUS_SESSION_BUS_ADDRESS']) delete this.env[k];
  }

  get settingsPath() { return path.join(this.env.XDG_CONFIG_HOME, 'Quorvane', 'settings.json'); }
  get urlPath() { return path.join(this.runtime, 'quorvane', 'url'); }

  settings() {
    try { return JSON.parse(fs.readFileSync(this.settingsPath, 'utf8')); } catch (e) { return null; }
  }

  // Retries: a child that is just ending may still be writing into the home folder.
  cleanup() { fs.rmSync(this.root, { recursive: true, force: true, maxRetries: 5 }); }
}

// Programs still running when a test file ends are killed, so a failed test never leaves one.
const started = new Set();
process.on('exit', () => {
  for (const proc of started) {
    try { proc.kill('SIGKILL'); } catch (e) { /* already gone */ }
  }
});

export class Program {
  constructor(profile, args = ['--background']) {
    this.profile = profile;
    this.output = '';
    // An address file left by an earlier run must not be taken for this one's.
    fs.rmSync(profile.urlPath, { force: true });
    this.proc = spawn(BIN, args, { env: profile.env, stdio: ['ignore', 'pipe', 'pipe'] });
    started.add(this.proc);
    this.proc.stdout.on('data', (d) => { this.output += d; });
    this.proc.stderr.on('data', (d) => { this.output += d; });
    // A forgotten program must not keep the test file from ending.
    this.proc.unref();
    this.proc.stdout.unref();
    this.proc.stderr.unref();
    this.exited = new Promise((resolve) => this.proc.on('exit', (code, signal) => resolve({ code, signal })));
    this.running = true;
    this.exited.then(() => { this.running = false; started.delete(this.proc); });
  }

  static async start(profile, args) {
    const program = new Program(profile, args);
    try {
      await program.waitReady();
    } catch (e) {
      await program.stop();
      throw e;
    }
    return program;
  }

  // Waits until the address file names a port whose page answers.
  async waitReady(timeout = 15000) {
    await waitFor(async () => {
      if (!this.running) throw new Error('the program ended early: ' + this.output);
      const url = fs.readFileSync(this.profile.urlPath, 'utf8').trim();
      const u = new URL(url);
      const reply = await fetch(u.origin + '/', { signal: AbortSignal.timeout(3000) });
      if (reply.status !== 200) return false;
      this.url = url;
      this.origin = u.origin;
      this.token = u.searchParams.get('t');
      return true;
    }, { timeout, message: 'the program to serve its page' });
    return this;
  }

  async api(pathAndQuery, init = {}) {
    const reply = await fetch(this.origin + pathAndQuery, {
      signal: AbortSignal.timeout(10000),
      ...init,
      headers: { 'X-Token': this.token, ...(init.headers || {}) },
    });
    if (!reply.ok) throw new Error(`HTTP ${reply.status} for ${pathAndQuery}`);
    return reply.json();
  }

  state(tab) { return this.api('/api/state' + (tab ? '?tab=' + encodeURIComponent(tab) : '')); }

  action(name, fields = {}) {
    return this.api('/api/action', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ action: name, ...fields }),
    });
  }

  pause() { this.proc.kill('SIGSTOP'); }
  resume() { this.proc.kill('SIGCONT'); }

  async stop() {
    if (!this.running) return this.exited;
    this.proc.kill('SIGCONT');
    this.proc.kill('SIGTERM');
    const done = await Promise.race([this.exited, sleep(8000).then(() => null)]);
    if (done) return done;
    this.proc.kill('SIGKILL');
    return this.exited;
  }
}

// Chromium from Debian, headless, on a fresh profile of its own.
export async function launchBrowser() {
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-ui-chromium-'));
  const context = await chromium.launchPersistentContext(dataDir, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    viewport: PANEL,
    args: [
      '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
    ],
  });
  return {
    context,
    async newPage(size = PANEL, colorScheme = 'dark') {
      const page = await context.newPage();
      await page.setViewportSize(size);
      await page.emulateMedia({ colorScheme });
      page.on('pageerror', (e) => { (page.errors ||= []).push(e.message); });
      return page;
    },
    async close() {
      await context.close();
      fs.rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

// Records the page's calls to the program: state polls and posted actions.
export function watchCalls(page) {
  const calls = { polls: [], actions: [], failures: 0, answered: 0 };
  page.on('request', (r) => {
    const u = new URL(r.url());
    if (u.pathname === '/api/state') {
      calls.polls.push({ tab: u.searchParams.get('tab'), token: r.headers()['x-token'], at: Date.now() });
    } else if (u.pathname === '/api/action') {
      calls.actions.push({ body: JSON.parse(r.postData() || 'null'), token: r.headers()['x-token'], at: Date.now() });
    }
  });
  page.on('requestfailed', (r) => { if (r.url().includes('/api/state')) calls.failures++; });
  page.on('requestfinished', (r) => { if (r.url().includes('/api/state')) calls.answered++; });
  return calls;
}

// Opens the page and waits for its first drawing from a state document.
export async function openPage(page, program, { big = false } = {}) {
  await page.goto(program.url + (big ? '&big=1' : ''));
  await page.waitForFunction(() => /^v\d/.test(document.getElementById('note').textContent));
}

export function saveArtifact(name) {
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  return path.join(ARTIFACTS, name);
}

// Text of the main area, with runs of blanks folded.
export async function viewText(page) {
  return (await page.locator('#view').innerText()).replace(/\s+/g, ' ').trim();
}

// For a suite: starts the program on a fresh profile and a browser before its tests and
// ends both after them. `use` receives { profile, program, browser } once they run.
export function programAndBrowser(use) {
  let profile;
  let program;
  let browser;
  before(async () => {
    profile = new Profile();
    program = await Program.start(profile);
    browser = await launchBrowser();
    use({ profile, program, browser });
  });
  after(async () => {
    await browser?.close();
    await program?.stop();
    profile?.cleanup();
  });
}
