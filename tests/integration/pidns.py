"""A process table of the test's own: the program and the test's children run in a PID
namespace with its own /proc, so that the program sees only what the test started and a
busy machine (a parallel build) can't take the test's place.

Each namespace's first process is a tiny reaper started by unshare; everything else is
started through nsenter. A Process handle carries the pid of the started program itself as
seen from outside (not nsenter's), so signals and /proc or scheduler reads from the test
reach the right process."""
import ctypes
import os
import signal
import subprocess
import sys
import time

# PID 1 of a namespace: it reaps the orphans the program leaves, and says it runs, which
# is only after unshare has mounted the namespace's /proc. On a real machine the low pids
# belong to the kernel's own threads (and the program takes pid 4 for the system's), so the
# test's processes get pids above them.
_INIT = ("import os, time\n"
         "try:\n"
         "    with open('/proc/sys/kernel/ns_last_pid', 'w') as f:\n"
         "        f.write('299')\n"
         "except OSError:\n"
         "    pass\n"
         "print('ready', flush=True)\n"
         "while True:\n"
         "    try:\n"
         "        os.wait()\n"
         "    except ChildProcessError:\n"
         "        time.sleep(0.2)\n")

_PR_SET_PDEATHSIG = 1
_libc = ctypes.CDLL(None, use_errno=True)


def _die_with_parent():
    """A test run that dies takes its namespace along (unshare --kill-child ends PID 1)."""
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)


def children(pid):
    """The pids of a process's children, as seen from outside."""
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(p) for p in f.read().split()]
    except OSError:
        return []


def _wait_child(launcher, what, timeout=20.0):
    """The one child a launcher (unshare --fork or nsenter) starts, once it exists; None when
    the launcher has already ended, as it does once a short-lived child has ended."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = children(launcher.pid)
        if found:
            return found[0]
        if launcher.poll() is not None:
            return None
        time.sleep(0.01)
    raise OSError(f"{what} started no child within {timeout} s")


class Process:
    """What the tests need of a Popen, for a program started inside a namespace."""

    def __init__(self, launcher, pid):
        self.launcher = launcher
        self.pid = pid  # None when it had ended before it was seen

    @property
    def stdout(self):
        return self.launcher.stdout

    @property
    def returncode(self):
        return self.launcher.returncode

    def poll(self):
        return self.launcher.poll()

    def wait(self, timeout=None):
        # nsenter ends with its child's exit code, or by the signal that ended the child.
        return self.launcher.wait(timeout)

    def send_signal(self, sig):
        if self.launcher.poll() is None:
            try:
                os.kill(self.pid, sig)
            except ProcessLookupError:
                pass
            if sig == signal.SIGCONT and self.launcher.pid != self.pid:
                # nsenter stops itself when its child stops and goes on only when continued.
                self.launcher.send_signal(sig)

    def terminate(self):
        self.send_signal(signal.SIGTERM)

    def kill(self):
        self.send_signal(signal.SIGKILL)


def _modes():
    """Ways to make a namespace, best first: as root, or as a user through a user namespace."""
    if os.geteuid() == 0:
        return [(["unshare", "--pid", "--fork", "--mount-proc", "--kill-child"],
                 ["--pid", "--mount"])]
    # Its PID 1 keeps the namespace's capabilities, to set where the pids start.
    return [(["unshare", "--user", "--map-current-user", "--keep-caps", "--pid", "--fork",
              "--mount-proc", "--kill-child"],
             ["--user", "--preserve-credentials", "--pid", "--mount"])]


_unavailable = None  # why no namespace can be made here, once found out


def _say_unavailable(reason):
    global _unavailable
    if _unavailable is None:
        print(f"pidns: no private process namespace here ({reason}); the program sees the "
              "whole machine and the tests rely on their children's names of their own",
              file=sys.stderr, flush=True)
    _unavailable = reason


def _time_offsets(boot_seconds):
    """unshare's options for a time namespace whose clocks read boot_seconds since the boot
    (/proc/uptime included); none without one."""
    if boot_seconds is None:
        return [], []
    with open("/proc/uptime") as f:
        offset = int(boot_seconds - float(f.read().split()[0]))
    return (["--time", "--boottime", str(offset), "--monotonic", str(offset)], ["--time"])


class Namespace:
    """One PID namespace, made on first use and ended (with all it holds) by close(). With
    boot_seconds it is a time namespace too, where the system started that long ago."""

    def __init__(self, boot_seconds=None):
        self.boot_seconds = boot_seconds
        self.init = None
        self.pid = None  # PID 1 of the namespace, as seen from outside
        self.enter = None

    def _start(self):
        if self.init is not None or _unavailable is not None:
            return
        errors = []
        make_time, enter_time = _time_offsets(self.boot_seconds)
        for make, enter in _modes():
            make, enter = [*make, *make_time], [*enter, *enter_time]
            try:
                init = subprocess.Popen([*make, sys.executable, "-c", _INIT],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, preexec_fn=_die_with_parent)
            except OSError as e:
                errors.append(str(e))
                continue
            if init.stdout.readline() == b"ready\n":
                pid = _wait_child(init, "unshare")
                if pid is not None:
                    self.init, self.enter, self.pid = init, enter, pid
                    return
            init.wait()
            errors.append(init.stderr.read().decode(errors="replace").strip())
        reason = "; ".join(errors) or "unshare failed"
        if os.geteuid() == 0 and os.environ.get("CI") == "true":
            raise AssertionError("CI runs as root and needs a PID namespace: " + reason)
        _say_unavailable(reason)

    @property
    def active(self):
        self._start()
        return self.init is not None

    def inner_pid(self, pid):
        """A process's pid inside the namespace, from its outside pid."""
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("NSpid:"):
                    return int(line.split()[-1])
        raise OSError(f"no NSpid for {pid}")

    def spawn(self, args, uid=None, **popen_kwargs):
        """Starts args inside the namespace (as uid when given, without extra groups), in a
        session of its own: the program changes the scheduling group of a boosted program's
        session, which must not be the test run's, and under load the scheduler shares the
        processor between sessions first."""
        if not self.active:
            demote = None
            if uid is not None:
                def demote():
                    os.setgroups([])
                    os.setgid(uid)
                    os.setuid(uid)
            p = subprocess.Popen(args, preexec_fn=demote, start_new_session=True, **popen_kwargs)
            return Process(p, p.pid)
        ids = [f"--setuid={uid}", f"--setgid={uid}"] if uid is not None else []
        # Entering the mount namespace moves to its root: stay where the test would have run.
        wd = os.path.abspath(popen_kwargs.get("cwd") or os.getcwd())
        launcher = subprocess.Popen(["nsenter", f"--target={self.pid}", *self.enter, *ids,
                                     f"--wd={wd}", "--", "setsid", *args], **popen_kwargs)
        try:
            return Process(launcher, _wait_child(launcher, "nsenter"))
        except OSError:
            launcher.kill()
            launcher.wait()
            raise

    def close(self):
        """Ends every process in the namespace."""
        if self.init is None:
            return
        try:
            os.kill(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.init.wait()
        for stream in (self.init.stdout, self.init.stderr):
            stream.close()
        self.init = None
