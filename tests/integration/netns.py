"""A network namespace of the test's own for the calling thread, with only a loopback
device that also holds documentation addresses (198.51.100.0/24, 2001:db8::/32): the
program and the test's children, started while it is entered, make connections to
"internet" servers that never leave this machine. Needs root (else the test is skipped)."""
import ctypes
import os
import subprocess

from harness import unavailable

_CLONE_NEWNET = 0x40000000
_libc = ctypes.CDLL(None, use_errno=True)

SERVER4 = "198.51.100.1"
SERVER6 = "2001:db8::1"


class PrivateNetwork:
    def __init__(self):
        self._home = None

    def enter(self):
        if os.geteuid() != 0:
            unavailable("a private network namespace needs root")
        self._home = os.open("/proc/thread-self/ns/net", os.O_RDONLY)
        if _libc.unshare(_CLONE_NEWNET) != 0:
            err = ctypes.get_errno()
            os.close(self._home)
            self._home = None
            unavailable("unshare(CLONE_NEWNET) failed: " + os.strerror(err))
        for cmd in (["ip", "link", "set", "lo", "up"],
                    ["ip", "addr", "add", SERVER4 + "/32", "dev", "lo"],
                    ["ip", "-6", "addr", "add", SERVER6 + "/128", "dev", "lo", "nodad"]):
            subprocess.run(cmd, check=True)
        return self

    def leave(self):
        if self._home is None:
            return
        _libc.setns(self._home, _CLONE_NEWNET)
        os.close(self._home)
        self._home = None
