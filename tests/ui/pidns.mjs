// A process table of the test's own: the program and the test's children run in a PID
// namespace with its own /proc, so that the program sees only what the test started and a busy
// machine (a parallel build) can't take the test's place. The same scheme as the integration
// tests' pidns.py: a tiny reaper is PID 1 (started by unshare), the rest enters through nsenter,
// and a started process is known by its own pid as seen from outside, not by nsenter's.
import { spawn } from 'node:child_process';
import fs from 'node:fs';

// PID 1 of a namespace: it reaps the orphans the program leaves, and says it runs, which is
// only after unshare has mounted the namespace's /proc. On a real machine the low pids belong to
// the kernel's own threads (and the program takes pid 4 for the system's), so the test's
// processes get pids above them.
const INIT = [
  'import os, time',
  'try:',
  "    with open('/proc/sys/kernel/ns_last_pid', 'w') as f:",
  "        f.write('299')",
  'except OSError:',
  '    pass',
  "print('ready', flush=True)",
  'while True:',
  '    try:',
  '        os.wait()',
  '    except ChildProcessError:',
  '        time.sleep(0.2)',
].join('\n');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The pids of a process's children, as seen from outside.
function children(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').split(/\s+/).filter(Boolean).map(Number);
  } catch (e) {
    return [];
  }
}

// The one child a launcher (unshare --fork or nsenter) starts, once it exists; null when the
// launcher has already ended, as it does once a short-lived child has ended.
async function childOf(launcher, what, timeout = 20000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const found = children(launcher.pid);
    if (found.length) return found[0];
    if (launcher.exitCode !== null || launcher.signalCode !== null) return null;
    if (Date.now() > deadline) throw new Error(`${what} started no child within ${timeout} ms`);
    await sleep(10);
  }
}

function modes() {
  if (process.getuid() === 0) {
    return [{ make: ['--pid', '--fork', '--mount-proc', '--kill-child'], enter: ['--pid', '--mount'] }];
  }
  return [{
    make: ['--user', '--map-current-user', '--keep-caps', '--pid', '--fork', '--mount-proc', '--kill-child'],
    enter: ['--user', '--preserve-credentials', '--pid', '--mount'],
  }];
}

// Every namespace still open when the test file ends is ended with all it holds.
const open = new Set();
process.on('exit', () => {
  for (const pid of open) {
    try { process.kill(pid, 'SIGKILL'); } catch (e) { /* already gone */ }
  }
});

let unavailable = null;

// unshare's and nsenter's options for a time namespace whose clocks read bootSeconds since the
// boot (/proc/uptime included); none without one.
function timeOptions(bootSeconds) {
  if (bootSeconds === null || bootSeconds === undefined) return { make: [], enter: [] };
  const offset = String(Math.trunc(bootSeconds - Number(fs.readFileSync('/proc/uptime', 'utf8').split(' ')[0])));
  return { make: ['--time', '--boottime', offset, '--monotonic', offset], enter: ['--time'] };
}

// One PID namespace, made on first use and ended (with everything in it) by close(). With
// bootSeconds it is a time namespace too, where the system started that long ago.
export class Namespace {
  constructor(bootSeconds = null) {
    this.bootSeconds = bootSeconds;
    this.init = null;
    this.pid = null; // PID 1 of the namespace, as seen from outside
    this.enter = null;
  }

  async start() {
    if (this.init || unavailable) return this.init !== null;
    this.starting ||= this.make();
    await this.starting;
    return this.init !== null;
  }

  async make() {
    const errors = [];
    const time = timeOptions(this.bootSeconds);
    for (const mode of modes()) {
      const make = [...mode.make, ...time.make];
      const enter = [...mode.enter, ...time.enter];
      // A test file that dies takes its namespace along (unshare --kill-child ends PID 1).
      const init = spawn('setpriv', ['--pdeathsig', 'KILL', 'unshare', ...make, 'python3', '-c', INIT],
        { stdio: ['ignore', 'pipe', 'pipe'] });
      let err = '';
      init.stderr.on('data', (d) => { err += d; });
      const ready = await new Promise((resolve) => {
        let out = '';
        init.stdout.on('data', (d) => {
          out += d;
          if (out.includes('ready\n')) resolve(true);
        });
        init.on('error', (e) => { err += e.message; resolve(false); });
        init.on('exit', () => resolve(false));
      });
      if (ready) {
        init.unref();
        init.stdout.unref?.();
        init.stderr.unref?.();
        this.pid = await childOf(init, 'unshare');
        if (this.pid === null) throw new Error('the namespace ended as it started');
        this.init = init;
        this.enter = enter;
        open.add(this.pid);
        return;
      }
      errors.push(err.trim() || 'unshare failed');
    }
    const reason = errors.join('; ');
    if (process.getuid() === 0 && process.env.CI === 'true') {
      throw new Error('CI runs as root and needs a PID namespace: ' + reason);
    }
    if (!unavailable) {
      console.error(`pidns: no private process namespace here (${reason}); the program sees the whole `
        + "machine and the tests rely on their children's names of their own");
    }
    unavailable = reason;
  }

  // Starts file inside the namespace, in a session of its own: the program changes the
  // scheduling group of a boosted program's session, which must not be the test run's, and under
  // load the scheduler shares the processor between sessions first. Returns { proc, pid }: proc
  // is the launcher, whose exit mirrors the started program's; pid is the program's own pid,
  // seen from outside.
  // options.uid (only as root) starts it as that user.
  async spawn(file, args, options = {}) {
    const { uid, ...rest } = options;
    if (!(await this.start())) {
      const proc = spawn(file, args, { ...rest, detached: true });
      return { proc, pid: proc.pid };
    }
    // Entering the mount namespace moves to its root: stay where the test would have run.
    const wd = rest.cwd || process.cwd();
    const user = uid !== undefined && process.getuid() === 0 ? [`--setuid=${uid}`, `--setgid=${uid}`] : [];
    const proc = spawn('nsenter', [`--target=${this.pid}`, ...this.enter, ...user, `--wd=${wd}`, '--', 'setsid', file, ...args], rest);
    try {
      return { proc, pid: await childOf(proc, 'nsenter') };
    } catch (e) {
      proc.kill('SIGKILL');
      throw e;
    }
  }

  // Ends every process in the namespace (the kernel ends them all with PID 1).
  close() {
    if (!this.init) return;
    try { process.kill(this.pid, 'SIGKILL'); } catch (e) { /* already gone */ }
    open.delete(this.pid);
    this.init = null;
  }
}
