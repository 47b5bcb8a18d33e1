"""Starts the real program on a throwaway profile and talks to it as the page does."""
import http.client
import json
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
import urllib.parse

from pidns import Namespace

BIN = os.environ.get("QUORVANE_BIN") or os.path.join(
    os.path.dirname(__file__), "..", "..", "build", "linux", "quorvane")
BIN = os.path.abspath(BIN)

# Copies of a busy program enough for it to count as busy (an eighth of the machine) even
# while other work takes every core: each copy runs in a session of its own, and the
# scheduler shares a crowded processor between sessions. Not more, so that the boosted
# copies leave the rest of the test's processes their share too.
BUSY_COPIES = max(2, (os.cpu_count() or 2) // 2)


def unavailable(why):
    """Skips what needs something this machine lacks; in CI, where scripts/setup installs
    every tool and the tests run as root, that is a failure instead."""
    if os.environ.get("CI") == "true":
        raise AssertionError("CI lacks what this test needs: " + why)
    raise unittest.SkipTest(why)


def build_version():
    """The version the program was built with, as its build wrote it beside the binary."""
    with open(os.path.join(os.path.dirname(BIN), "version.txt")) as f:
        return f.read().strip()


VERSION = build_version()


def cgroup2_root():
    """Where the unified cgroup tree is mounted; None without one."""
    with open("/proc/self/mountinfo") as f:
        for line in f:
            left, _, right = line.partition(" - ")
            if right.split()[0] == "cgroup2":
                return left.split()[4]
    return None


def wait_for(check, timeout=20.0, every=0.2):
    """Polls until check() gives a true value and returns it; the last value at the limit."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = check()
        if value:
            return value
        time.sleep(every)
    return check()


class Profile:
    """A private HOME with its XDG folders, so each test has its own settings and lock, and a
    process table of its own, shared by the programs and children the test starts. The
    system started boot_seconds ago as the program sees it (a time namespace): a day by
    default, so that a freshly started test machine does not set off the start-up watch."""

    def __init__(self, boot_seconds=24 * 3600):
        self.namespace = Namespace(boot_seconds)
        self.root = tempfile.mkdtemp(prefix="quorvane-it-")
        self.home = os.path.join(self.root, "home")
        self.runtime = os.path.join(self.root, "run")
        os.makedirs(self.home)
        os.makedirs(self.runtime, mode=0o700)
        self.env = dict(os.environ)
        self.env.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_RUNTIME_DIR": self.runtime,
        })
        # No display and no session bus: the program must run quietly without them.
        for k in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
            self.env.pop(k, None)
        # As after a check for updates just now by this version: the program asks its real
        # update server neither for updates nor for the notes of a new version.
        self.write_registry({"UpdateChecked": str(int(time.time())), "LastRunVersion": VERSION})

    def write_registry(self, values):
        """Replaces the program's own registry values (registry.json on Linux)."""
        path = os.path.join(self.env["XDG_CONFIG_HOME"], "Quorvane", "registry.json")
        os.makedirs(os.path.dirname(path), mode=0o700, exist_ok=True)
        with open(path, "w") as f:
            json.dump({"HKCU\\Software\\Hollin\\Quorvane+": values}, f)

    @property
    def settings_path(self):
        return os.path.join(self.env["XDG_CONFIG_HOME"], "Quorvane", "settings.json")

    def write_settings(self, settings):
        """The settings file the program finds at its start."""
        os.makedirs(os.path.dirname(self.settings_path), exist_ok=True)
        with open(self.settings_path, "w") as f:
            json.dump(settings, f)

    @property
    def url_path(self):
        return os.path.join(self.runtime, "quorvane", "url")

    def spawn(self, args, uid=None, **popen_kwargs):
        """Starts a process the program can see (as uid when given)."""
        return self.namespace.spawn(args, uid=uid, **popen_kwargs)

    def cleanup(self):
        self.namespace.close()
        shutil.rmtree(self.root, ignore_errors=True)


class Program:
    def __init__(self, profile, args=("--background",), binary=BIN, uid=None):
        self.profile = profile
        self.proc = profile.spawn([binary, *args], uid=uid, env=profile.env,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT)
        self.url = None
        self.port = None
        self.token = None

    def wait_ready(self, timeout=10.0, poll=0.05):
        """Waits until the address file names a port that answers."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                raise AssertionError(
                    f"program ended early with {self.proc.returncode}: {self.output()}")
            try:
                with open(self.profile.url_path) as f:
                    url = f.read().strip()
                parts = urllib.parse.urlsplit(url)
                self.url, self.port = url, parts.port
                self.token = urllib.parse.parse_qs(parts.query)["t"][0]
                if self.request("GET", "/")[0] == 200:
                    return self
            except (OSError, KeyError, ValueError):
                pass
            time.sleep(poll)
        raise AssertionError("program did not become ready")

    def output(self):
        if self.proc.poll() is None:
            return ""
        return self.proc.stdout.read().decode(errors="replace")

    def request(self, method, path, body=None, headers=None, host=None, timeout=10):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        try:
            conn.putrequest(method, path, skip_host=True, skip_accept_encoding=True)
            conn.putheader("Host", host if host is not None else f"127.0.0.1:{self.port}")
            for k, v in (headers or {}).items():
                conn.putheader(k, v)
            data = body.encode() if isinstance(body, str) else body
            if data is not None:
                conn.putheader("Content-Length", str(len(data)))
            conn.endheaders(data)
            r = conn.getresponse()
            return r.status, dict(r.getheaders()), r.read()
        finally:
            conn.close()

    def api(self, path, **kw):
        headers = dict(kw.pop("headers", {}) or {})
        headers.setdefault("X-Token", self.token)
        return self.request(kw.pop("method", "GET"), path, headers=headers, **kw)

    def state(self, tab=None):
        path = "/api/state" + (f"?tab={tab}" if tab else "")
        status, _, body = self.api(path)
        assert status == 200, status
        return json.loads(body)

    def action(self, name, **params):
        status, _, body = self.api("/api/action", method="POST",
                                   body=json.dumps({"action": name, **params}))
        assert status == 200, status
        return json.loads(body)

    def wait_exit(self, timeout=10.0):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            if self.wait_exit(5) is None:
                self.proc.kill()
                self.proc.wait()
        if self.proc.stdout:
            self.proc.stdout.close()


def port_free(port):
    import socket
    s = socket.socket()
    # As the program binds: connections an earlier test closed (TIME_WAIT) do not hold the port,
    # only a socket listening on it does.
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        s.bind(("127.0.0.1", port))
        return True
    except OSError:
        return False
    finally:
        s.close()


def end_test_run(program, children, profile):
    """Stops the program, ends the child processes a test started and removes its profile."""
    if program:
        program.stop()
    for c in children:
        if c.poll() is None:
            c.kill()
        c.wait()
    profile.cleanup()
