"""The real program's connection rows compared with what `ss -tunapH` says in the same
namespace at the same time: TCP and UDP, v4 and v6, listening, loopback, a 10.x peer and
"internet" peers, one socket shared across fork (the older holder's). Run as root every
app is seen; run as a plain user only that user's sockets get an app."""
import ipaddress
import os
import re
import shutil
import subprocess
import sys
import unittest

from harness import wait_for
from netns import SERVER4, SERVER6, NetworkTestCase, add_addresses

# An unprivileged user with no account.
PLAIN_USER = 61234
LOCAL_PEER = "10.9.0.1"

# Listens (TCP v4 and v6 only, UDP v4 and v6), connects to the given port on the public,
# loopback and 10.x addresses, and hands one connection to a child (argv[2], a copy under
# another name) that it keeps holding too. Says "ready" when all is in place.
HOLDER = r"""
import os, socket, sys
port, child_exe = int(sys.argv[1]), sys.argv[2]
tcp4 = socket.create_server(("0.0.0.0", 0))
tcp6 = socket.socket(socket.AF_INET6); tcp6.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
tcp6.bind(("::", 0)); tcp6.listen()
udp4 = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); udp4.bind(("127.0.0.1", 0))
udp6 = socket.socket(socket.AF_INET6, socket.SOCK_DGRAM); udp6.bind(("::1", 0))
held = [socket.create_connection((a, port)) for a in sys.argv[3:]]
shared = held[0]
shared.set_inheritable(True)
if os.fork() == 0:
    os.execv(child_exe, [child_exe, "-c", "import sys; sys.stdin.read()"])
print("ready", flush=True)
sys.stdin.read()
"""


def endpoint(text):
    host, _, port = text.rpartition(":")
    host = host.strip("[]").split("%")[0]
    if host == "*":
        host = "0.0.0.0"
    a = ipaddress.ip_address(host)
    if a.version == 6 and a.ipv4_mapped:
        a = a.ipv4_mapped
    return str(a), 0 if port == "*" else int(port)


def ss_rows():
    """(proto, state, local, peer, [process names]) of every socket ss sees."""
    out = subprocess.run(["ss", "-tunapH"], capture_output=True, text=True, check=True).stdout
    rows = []
    for line in out.splitlines():
        f = line.split()
        names = re.findall(r'\("([^"]*)",pid=\d+', " ".join(f[6:]))
        rows.append((f[0].upper(), f[1], endpoint(f[4]), endpoint(f[5]), names))
    return rows


def expected_of(name):
    """What the program must show of the app whose processes are called name: its
    connections to anything but loopback and its listening ports."""
    conns, listening = set(), set()
    for proto, state, local, peer, names in ss_rows():
        if name not in names:
            continue
        if proto == "UDP" or state == "LISTEN":
            listening.add(local[1])
        elif state == "ESTAB" and not ipaddress.ip_address(peer[0]).is_loopback:
            conns.add((proto, *local, *peer))
    return conns, sorted(listening)


class ConnectionRowsTest(NetworkTestCase):
    def setUp(self):
        super().setUp()
        add_addresses(LOCAL_PEER)
        os.chmod(self.profile.root, 0o755)  # the plain user's helpers run from it
        self.port = self.listen()

    def holder(self, name, uid):
        child = os.path.join(self.profile.root, name + "kid")
        if not os.path.exists(child):
            shutil.copy(sys.executable, child)
            os.chmod(child, 0o755)
        exe, p = self.helper(name, HOLDER, self.port, child, SERVER4, SERVER6, "127.0.0.1",
                             "::1", LOCAL_PEER, uid=uid, stdin=subprocess.PIPE)
        self.assertEqual(p.stdout.readline().strip(), b"ready")
        return exe.lower(), p

    def shown(self, key):
        reply = self.netapp(key)
        if not reply:
            return None
        a = reply["app"]
        conns = {(c["proto"], c["localIP"], c["localPort"], c["remoteIP"], c["remotePort"])
                 for c in a["conns"]}
        return conns, a["listening"], a["pids"]

    def check_app(self, key, name, holder):
        conns, listening = expected_of(name)
        self.assertEqual(len(conns), 3, ss_rows())  # two public peers and the 10.x one
        self.assertEqual(len(listening), 4)
        shown = wait_for(lambda: (lambda s: s if s and s[:2] == (conns, listening) else None)(
            self.shown(key)), timeout=30)
        self.assertEqual(self.shown(key)[:2], (conns, listening), ss_rows())
        # The shared socket is the parent's: the child is no app of its own.
        self.assertEqual(shown[2], [self.profile.namespace.inner_pid(holder.pid)])
        self.assertIsNone(self.app(key + "kid"))

    def test_as_root_every_app_matches_ss(self):
        self.start({"firstRunDone": True, "ipInfoURL": "http://127.0.0.1:9"})
        user_key, user_holder = self.holder("qvrowsuser", PLAIN_USER)
        root_key, root_holder = self.holder("qvrowsroot", None)
        self.check_app(user_key, "qvrowsuser", user_holder)
        self.check_app(root_key, "qvrowsroot", root_holder)

    def test_as_a_plain_user_only_that_users_sockets_get_an_app(self):
        self.profile.env.pop("SUDO_UID", None)
        user_key, user_holder = self.holder("qvrowsuser", PLAIN_USER)
        root_key, root_holder = self.holder("qvrowsroot", None)
        self.start({"firstRunDone": True, "ipInfoURL": "http://127.0.0.1:9"}, uid=PLAIN_USER)
        self.assertEqual(os.stat(f"/proc/{self.program.proc.pid}").st_uid, PLAIN_USER)
        self.check_app(user_key, "qvrowsuser", user_holder)
        # The root app's rows are counted but belong to no app.
        root_rows = [r for r in ss_rows() if "qvrowsroot" in r[4]]
        self.assertEqual(len(root_rows), 9, ss_rows())
        n = self.network()
        keys = [a["key"] for a in n["apps"]]
        self.assertIn(user_key, keys)
        self.assertEqual([k for k in keys if "qvrowsroot" in k or "qvlistener" in k], [], keys)
        self.assertGreaterEqual(n["rawConns"], len(root_rows) + 9)


if __name__ == "__main__":
    unittest.main()
