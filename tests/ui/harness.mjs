// Starts the real program on a throwaway profile and drives its page in Debian's Chromium.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';
import { chromium } from 'playwright-core';
import { Namespace } from './pidns.mjs';

export const ROOT = path.resolve(import.meta.dirname, '..', '..');
export const BIN = path.resolve(process.env.QUORVANE_BIN || path.join(ROOT, 'build', 'linux', 'quorvane'));
export const ARTIFACTS = path.join(ROOT, 'build', 'ui-artifacts');
export const PANEL = { width: 470, height: 880 };
export const BIG = { width: 1100, height: 760 };
// The version the program was built with, as its build wrote it beside the binary.
export const VERSION = fs.readFileSync(path.join(path.dirname(BIN), 'version.txt'), 'utf8').trim();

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

// A private HOME with its XDG folders, so each program has its own settings, lock and address,
// and a process table of its own, shared by the programs and children the test starts.
export class Profile {
  // bootSeconds: the program runs where the system started that long ago (a time namespace);
  // a day by default, so that a freshly started test machine does not set off the start-up
  // watch.
  constructor({ bootSeconds = 24 * 3600 } = {}) {
    this.namespace = new Namespace(bootSeconds);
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
    // As after a check for updates just now by this version: the program asks its real
    // update server neither for updates nor for the notes of a new version.
    this.writeRegistry({ UpdateChecked: String(Math.floor(Date.now() / 1000)), LastRunVersion: VERSION });
  }

  // Replaces the program's own registry values (registry.json on Linux).
  writeRegistry(values) {
    const file = path.join(this.env.XDG_CONFIG_HOME, 'Quorvane', 'registry.json');
    fs.mkdirSync(path.dirname(file), { recursive: true, mode: 0o700 });
    fs.writeFileSync(file, JSON.stringify({ 'HKCU\\Software\\Hollin\\Quorvane+': values }));
  }

  get settingsPath() { return path.join(this.env.XDG_CONFIG_HOME, 'Quorvane', 'settings.json'); }
  get urlPath() { return path.join(this.runtime, 'quorvane', 'url'); }

  settings() {
    try { return JSON.parse(fs.readFileSync(this.settingsPath, 'utf8')); } catch (e) { return null; }
  }

  // Starts a process the program can see: { proc, pid } as Namespace.spawn gives them.
  spawn(file, args, options) { return this.namespace.spawn(file, args, options); }

  // Ends what runs in the profile's namespace first. Retries: a child that is just ending may
  // still be writing into the home folder.
  cleanup() {
    this.namespace.close();
    fs.rmSync(this.root, { recursive: true, force: true, maxRetries: 5 });
  }
}

// Programs still running when a test file ends are killed, so a failed test never leaves one.
const started = new Set();
process.on('exit', () => {
  for (const program of started) program.signal('SIGKILL');
});

// The state letter of /proc/PID/stat ("T" when stopped), or null once the process is gone.
function processState(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2)[0];
  } catch (e) {
    return null;
  }
}

export class Program {
  constructor(profile, args = ['--background'], binary = BIN) {
    this.profile = profile;
    this.args = args;
    this.binary = binary;
    this.output = '';
    this.running = false;
    this.exited = Promise.resolve({ code: null, signal: null });
  }

  async launch() {
    // An address file left by an earlier run must not be taken for this one's.
    fs.rmSync(this.profile.urlPath, { force: true });
    const { proc, pid } = await this.profile.spawn(this.binary, this.args,
      { env: this.profile.env, stdio: ['ignore', 'pipe', 'pipe'] });
    // proc is the launcher (its exit is the program's); pid is the program's own.
    this.proc = proc;
    this.pid = pid;
    started.add(this);
    this.proc.stdout.on('data', (d) => { this.output += d; });
    this.proc.stderr.on('data', (d) => { this.output += d; });
    // A forgotten program must not keep the test file from ending.
    this.proc.unref();
    this.proc.stdout.unref();
    this.proc.stderr.unref();
    this.exited = new Promise((resolve) => this.proc.on('exit', (code, signal) => resolve({ code, signal })));
    this.running = true;
    this.exited.then(() => { this.running = false; started.delete(this); });
  }

  static async start(profile, args, binary) {
    const program = new Program(profile, args, binary);
    try {
      await program.launch();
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

  signal(name) {
    if (!this.running || !this.pid) return;
    try { process.kill(this.pid, name); } catch (e) { /* already gone */ }
  }

  // A launcher that is not the program itself (nsenter) stops itself when the program stops
  // and goes on only when it is continued: wait for that, so that resume() reaches it.
  async pause() {
    this.signal('SIGSTOP');
    const launcher = this.proc.pid === this.pid ? null : this.proc.pid;
    await waitFor(() => processState(this.pid) === 'T' && (!launcher || processState(launcher) === 'T'),
      { message: 'the program to stop' });
  }

  resume() {
    if (!this.running) return;
    this.proc.kill('SIGCONT');
    this.signal('SIGCONT');
  }

  async stop() {
    if (!this.running) return this.exited;
    this.resume();
    this.signal('SIGTERM');
    const done = await Promise.race([this.exited, sleep(8000).then(() => null)]);
    if (done) return done;
    this.signal('SIGKILL');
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

// Every state document the page gets is the program's own, changed by change(doc): for
// texts and states this machine may not have (a long app name, every badge at once).
export async function alterState(page, change) {
  await page.route('**/api/state*', async (route) => {
    const reply = await route.fetch();
    if (!reply.ok()) return route.fulfill({ response: reply });
    const doc = await reply.json();
    change(doc);
    return route.fulfill({ response: reply, json: doc });
  });
}

// Opens the page and waits for its first drawing from a state document.
export async function openPage(page, program, { big = false } = {}) {
  await page.goto(program.url + (big ? '&big=1' : ''));
  await page.waitForFunction(() => /^v\d/.test(document.getElementById('note').textContent));
}

// Waits until the page's running CSS animations and transitions (endless ones aside) are over.
export async function animationsDone(page) {
  await waitFor(() => page.evaluate(() => document.getAnimations().every((a) =>
    a.playState !== 'running' || a.effect?.getComputedTiming().iterations === Infinity)),
  { message: 'the animations to finish' });
}

// Waits until the page has had `count` more answers to its state polls (calls from watchCalls).
export async function morePolls(calls, count) {
  const answered = calls.answered;
  await waitFor(() => calls.answered >= answered + count, { message: `${count} more answered polls` });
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
// ends both after them. `use` receives { profile, program, browser } once they run;
// `prepare` gets the profile first, to put files or settings in it before the start.
export function programAndBrowser(use, prepare = () => {}) {
  let profile;
  let program;
  let browser;
  before(async () => {
    profile = new Profile();
    await prepare(profile);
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
