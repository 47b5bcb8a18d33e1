"""A network namespace of the test's own for the calling thread. By default a fresh one with
only a loopback device that also holds documentation addresses (198.51.100.0/24,
2001:db8::/32); or a named one (ip netns) the test built. The program and the test's
children, started while it is entered, make connections to "internet" servers that never
leave this machine. Needs root (else the test is skipped).

NetworkTestCase is the frame of every network test: the namespace, a profile, copies of a
small helper under names of their own, the program and what it says of the network."""
import ctypes
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.parse

from harness import Profile, Program, end_test_run, unavailable

_CLONE_NEWNET = 0x40000000
_libc = ctypes.CDLL(None, use_errno=True)

# Accepts TCP connections on every address of the namespace, v4 and v6, and holds them.
LISTENER = r"""
import socket
s = socket.create_server(("::", 0), family=socket.AF_INET6, dualstack_ipv6=True)
print(s.getsockname()[1], flush=True)
held = []
while True:
    held.append(s.accept()[0])
"""

# Connects to each address given after the port (an address twice: two connections), holds
# them until its input ends.
CLIENT = r"""
import socket, sys
port = int(sys.argv[1])
held = [socket.create_connection((a, port)) for a in sys.argv[2:]]
print("connected", flush=True)
sys.stdin.read()
"""

SERVER4 = "198.51.100.1"
SERVER6 = "2001:db8::1"


def add_addresses(*addresses):
    """Puts more addresses on this namespace's loopback, in one run of ip."""
    lines = [f"addr add {a}/128 dev lo nodad" if ":" in a else f"addr add {a}/32 dev lo"
             for a in addresses]
    subprocess.run(["ip", "-batch", "-"], input="\n".join(lines) + "\n", text=True, check=True)


class PrivateNetwork:
    def __init__(self, named=None):
        self._home = None
        self._named = named

    def enter(self):
        if os.geteuid() != 0:
            unavailable("a private network namespace needs root")
        self._home = os.open("/proc/thread-self/ns/net", os.O_RDONLY)
        if self._named:
            target = os.open("/run/netns/" + self._named, os.O_RDONLY)
            try:
                failed = _libc.setns(target, _CLONE_NEWNET) != 0
            finally:
                os.close(target)
        else:
            failed = _libc.unshare(_CLONE_NEWNET) != 0
        if failed:
            err = ctypes.get_errno()
            os.close(self._home)
            self._home = None
            unavailable("entering a network namespace failed: " + os.strerror(err))
        if not self._named:
            subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
            add_addresses(SERVER4, SERVER6)
        return self

    def leave(self):
        if self._home is None:
            return
        _libc.setns(self._home, _CLONE_NEWNET)
        os.close(self._home)
        self._home = None


class NetworkTestCase(unittest.TestCase):
    """Enters the namespace (a fresh one, or the named one build_network() made), makes a
    profile and ends everything the test started."""

    def build_network(self):
        """Builds named namespaces before the thread enters one; None for a fresh one."""
        return None

    def setUp(self):
        self.program = None
        self.children = []
        if os.geteuid() != 0:
            unavailable("a private network namespace needs root")
        named = self.build_network()
        self.net = PrivateNetwork(named).enter()
        self.addCleanup(self.net.leave)
        self.profile = Profile()
        self._ended = False
        self.addCleanup(self.end_run)

    def end_run(self):
        """Stops the program and the children and removes the profile; a tearDown that
        looks at what they left calls it first."""
        if self._ended:
            return
        self._ended = True
        end_test_run(self.program, self.children, self.profile)
        for c in self.children:
            for stream in (getattr(c, "launcher", c).stdin, c.stdout):
                if stream:
                    stream.close()

    def helper(self, name, script, *args, uid=None, stdin=subprocess.DEVNULL):
        """A copy of Python under its own name (an app of its own) running script."""
        exe = os.path.join(self.profile.root, name)
        if not os.path.exists(exe):
            shutil.copy(sys.executable, exe)
            os.chmod(exe, 0o755)
        p = self.profile.spawn([exe, "-c", script, *args], uid=uid, stdin=stdin,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.children.append(p)
        return exe, p

    def listen(self):
        """A listener app on every address; its port."""
        _, listener = self.helper("qvlistener", LISTENER)
        return listener.stdout.readline().decode().strip()

    def connect(self, name, port, *addresses, uid=None):
        """An app called name holding connections to addresses; its key."""
        exe, p = self.helper(name, CLIENT, port, *addresses, uid=uid, stdin=subprocess.PIPE)
        self.assertEqual(p.stdout.readline().strip(), b"connected")
        return exe.lower()

    def in_program_mounts(self, *command):
        """Runs command in the mount namespace the program is started in."""
        self.assertTrue(self.profile.namespace.active, "the program needs a mount namespace of its own")
        subprocess.run(["nsenter", f"--target={self.profile.namespace.pid}", "--mount", "--",
                        *command], check=True)

    def use_name_files(self, hosts=""):
        """The program's /etc/resolv.conf names the name server on this namespace's loopback
        (name_server.py), and its /etc/hosts holds localhost and the given lines."""
        files = tempfile.mkdtemp(prefix="names-", dir=self.profile.root)
        os.chmod(files, 0o755)
        with open(os.path.join(files, "resolv.conf"), "w") as f:
            # One long try, so that only the program's own limit ends a silent look-up soon.
            f.write("nameserver 127.0.0.1\noptions timeout:30 attempts:1\n")
        with open(os.path.join(files, "hosts"), "w") as f:
            f.write("127.0.0.1 localhost\n" + hosts)
        for name in ("resolv.conf", "hosts"):
            os.chmod(os.path.join(files, name), 0o644)
            self.in_program_mounts("mount", "--bind", os.path.join(files, name), "/etc/" + name)

    def start(self, settings, uid=None):
        self.profile.write_settings(settings)
        if uid is not None:
            for root, dirs, files in os.walk(self.profile.root):
                for n in dirs + files:
                    os.chown(os.path.join(root, n), uid, uid, follow_symlinks=False)
            os.chown(self.profile.root, uid, uid)
        self.program = Program(self.profile, uid=uid).wait_ready()
        return self.program

    def network(self):
        return self.program.state("network")["network"]

    def app(self, key):
        for a in self.network()["apps"]:
            if a["key"] == key:
                return a
        return None

    def netapp(self, key):
        """The inspector's view of one app; None for an unknown key."""
        status, _, body = self.program.api("/api/netapp?key=" + urllib.parse.quote(key, safe=""))
        self.assertEqual(status, 200)
        return json.loads(body)

