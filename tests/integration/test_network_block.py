"""Block rules of the real program with the real nft, inside a network namespace of the
test's own beside a foreign table that must stay as it was (and the machine's own ruleset
compared before and after). A connect that worked fails after blocking and works again
after unblocking, for a server and for an app, whose processes (also a copy started later)
stay alive throughout. The program sees cgroup v2 at /sys/fs/cgroup in its own mount
namespace, as nft needs."""
import fcntl
import json
import os
import shutil
import subprocess
import unittest

from harness import cgroup2_root, unavailable, wait_for
from netns import SERVER4, SERVER6, NetworkTestCase

NFT = shutil.which("nft") or next((p for p in ("/usr/sbin/nft", "/sbin/nft") if os.path.exists(p)), None)

# Accepts and closes connections on TCP v4 and v6 for as long as it runs; says its ports.
SERVER = r"""
import socket, sys, threading
def serve(s):
    while True:
        c, _ = s.accept()
        c.close()
tcp4 = socket.create_server((sys.argv[1], 0))
tcp6 = socket.create_server((sys.argv[2], 0), family=socket.AF_INET6)
for s in (tcp4, tcp6):
    threading.Thread(target=serve, args=(s,), daemon=True).start()
print(tcp4.getsockname()[1], tcp6.getsockname()[1], flush=True)
threading.Event().wait()
"""

# Holds one connection (so it is listed as online) and tries a fresh connect for each
# "host port" line it reads, answering "ok" or "fail <reason>".
CLIENT = r"""
import socket, sys
held = socket.create_connection((sys.argv[1], int(sys.argv[2])))
print("ready", flush=True)
for line in sys.stdin:
    host, port = line.split()
    try:
        socket.create_connection((host, int(port)), timeout=10).close()
        print("ok", flush=True)
    except OSError as e:
        print("fail", e.errno, flush=True)
"""


def nft(*args, check=True):
    return subprocess.run([NFT, *args], check=check, capture_output=True, text=True)


class BlockRulesTest(NetworkTestCase):
    def setUp(self):
        if not NFT:
            unavailable("nft is not installed")
        self.host_cgroups = cgroup2_root()
        if not self.host_cgroups:
            unavailable("no cgroup v2 hierarchy on this machine")
        # The cgroup tree is the machine's own, shared with a test run beside this one (the
        # sanitizer build's): one block test at a time. Released last, after the clean-up.
        lock = open(os.path.join("/run/lock" if os.path.isdir("/run/lock") else "/tmp",
                                 "quorvane-block-test.lock"), "w")
        self.addCleanup(lock.close)
        fcntl.flock(lock, fcntl.LOCK_EX)
        self.groups = os.path.join(self.host_cgroups, "quorvane.block")
        self.assertFalse(os.path.exists(self.groups), "a group left by an earlier run")
        self.host_rules = nft("list", "ruleset").stdout
        self.addCleanup(self.host_ruleset_unchanged)
        super().setUp()
        self.addCleanup(self.remove_groups)
        # Someone else's table in the same namespace: never touched by the program.
        nft("add", "table", "inet", "foreign", ";", "add", "chain", "inet", "foreign", "c", "{", "type",
            "filter", "hook", "output", "priority", "10", ";", "}", ";", "add", "rule", "inet", "foreign",
            "c", "ip", "daddr", "192.0.2.1", "accept")
        self.foreign = nft("list", "table", "inet", "foreign").stdout
        self.in_program_mounts("mount", "-t", "cgroup2", "none", "/sys/fs/cgroup")

    def tearDown(self):
        self.end_run()
        self.assertEqual(nft("list", "table", "inet", "foreign").stdout, self.foreign)

    def host_ruleset_unchanged(self):
        self.assertEqual(nft("list", "ruleset").stdout, self.host_rules)

    def remove_groups(self):
        if not os.path.isdir(self.groups):
            return
        for name in os.listdir(self.groups):
            path = os.path.join(self.groups, name)
            if os.path.isdir(path):
                os.rmdir(path)  # its processes ended with the namespace
        os.rmdir(self.groups)

    def client(self, name, server_port):
        exe, p = self.helper(name, CLIENT, SERVER4, str(server_port), stdin=subprocess.PIPE)
        self.assertEqual(p.stdout.readline().strip(), b"ready")
        return exe, p

    def connects(self, client, host, port):
        client.launcher.stdin.write(f"{host} {port}\n".encode())
        client.launcher.stdin.flush()
        answer = client.stdout.readline().decode().strip()
        self.assertTrue(answer == "ok" or answer.startswith("fail"), answer)
        return answer == "ok"

    def listed(self):
        with open(self.profile.settings_path) as f:
            return json.load(f).get("blocked") or []

    def group_of(self, pid):
        with open(f"/proc/{pid}/cgroup") as f:
            for line in f:
                if line.startswith("0::"):
                    return line[3:].strip()
        return None

    def test_a_server_is_blocked_and_unblocked_for_every_app(self):
        _, server = self.helper("qvblockserver", SERVER, SERVER4, SERVER6)
        port4, port6 = map(int, server.stdout.readline().split())
        _, other = self.client("qvblockother", port4)
        self.start({"firstRunDone": True})
        self.assertTrue(wait_for(lambda: self.network()["updates"] > 0, timeout=30))
        self.assertTrue(self.network()["canBlock"])
        self.assertTrue(self.connects(other, SERVER6, port6))

        # Loopback and "any" are refused before anything runs.
        for ip in ("127.0.0.1", "::1", "0.0.0.0", "example.com"):
            self.assertEqual(self.program.action("net.blockServer", ip=ip, label=""),
                             {"ok": False, "message": "That's not a server address."})
        self.assertEqual(nft("list", "tables").stdout.split(), ["table", "inet", "foreign"])

        # Written in another form, blocked as its canonical address.
        self.assertEqual(self.program.action("net.blockServer", ip="2001:DB8:0::1", label=""),
                         {"ok": True, "message": "Blocked."})
        self.assertFalse(self.connects(other, SERVER6, port6))
        self.assertTrue(self.connects(other, SERVER4, port4))  # only that server
        name = "Quorvane - Block " + SERVER6
        self.assertEqual(self.listed(), [{"name": name, "label": SERVER6, "program": "", "ip": SERVER6}])
        self.assertEqual(self.network()["blocked"], self.listed())
        self.assertNotIn("Quorvane", nft("list", "table", "inet", "quorvane").stdout)  # no names in nft

        # A rule it did not make is refused and nothing changes.
        before = nft("list", "ruleset").stdout
        self.assertEqual(self.program.action("net.unblock", rule="Quorvane - Block 198.51.100.9"),
                         {"ok": False, "message": "That rule wasn't made by Quorvane."})
        self.assertEqual(nft("list", "ruleset").stdout, before)

        # A restart after the table was lost (as by a reboot) makes it again, in one change.
        self.program.stop()
        nft("delete", "table", "inet", "quorvane")
        self.assertTrue(self.connects(other, SERVER6, port6))
        self.start({"firstRunDone": True, "blocked": self.listed()})
        self.assertTrue(wait_for(lambda: not self.connects(other, SERVER6, port6), timeout=30),
                        "the lost table was not made again")

        self.assertEqual(self.program.action("net.unblock", rule=name), {"ok": True, "message": ""})
        self.assertTrue(self.connects(other, SERVER6, port6))
        self.assertEqual(self.listed(), [])
        # Unblocking again finds nothing to remove and refuses.
        self.assertEqual(self.program.action("net.unblock", rule=name)["ok"], False)

    def test_an_app_is_blocked_with_its_copies_and_unblocked_alive(self):
        _, server = self.helper("qvblockserver", SERVER, SERVER4, SERVER6)
        port4, port6 = map(int, server.stdout.readline().split())
        exe, app = self.client("qvblockapp", port4)
        _, other = self.client("qvblockother", port4)
        self.start({"firstRunDone": True})
        key = exe.lower()
        self.assertTrue(wait_for(lambda: any(a["key"] == key for a in self.network()["apps"]), timeout=30),
                        self.network())
        self.assertTrue(self.connects(app, SERVER4, port4))

        reply = self.program.action("net.blockApp", key=key)
        self.assertEqual(reply, {"ok": True, "message": "Qvblockapp is blocked from the internet."})
        self.assertFalse(self.connects(app, SERVER4, port4))
        self.assertFalse(self.connects(app, SERVER6, port6))
        self.assertTrue(self.connects(other, SERVER4, port4))  # only that app
        group = self.group_of(app.pid)
        self.assertTrue(group.startswith("/quorvane.block/app-"), group)
        self.assertEqual(self.listed(), [{"name": "Quorvane - Block Qvblockapp", "label": "Qvblockapp",
                                          "program": exe, "ip": ""}])
        self.assertTrue(wait_for(lambda: [a["blocked"] for a in self.network()["apps"] if a["key"] == key]
                                 == [True]))

        # A copy started later is moved in by the program, and blocked too.
        _, later = self.client("qvblockapp", port4)
        self.assertTrue(wait_for(lambda: self.group_of(later.pid) == group, timeout=30),
                        self.group_of(later.pid))
        self.assertFalse(self.connects(later, SERVER4, port4))
        self.assertIsNone(app.poll())

        # An unknown key is refused; the path never comes from the request.
        self.assertEqual(self.program.action("net.blockApp", key="/usr/bin/python3"),
                         {"ok": False, "message": "That app isn't connected any more."})

        self.assertEqual(self.program.action("net.unblock", rule="Quorvane - Block Qvblockapp"),
                         {"ok": True, "message": ""})
        self.assertTrue(self.connects(app, SERVER4, port4))
        self.assertTrue(self.connects(later, SERVER6, port6))
        self.assertIsNone(app.poll())
        self.assertIsNone(later.poll())
        self.assertFalse(self.group_of(app.pid).startswith("/quorvane.block"))
        self.assertFalse(os.path.exists(os.path.join(self.host_cgroups, group.lstrip("/"))))
        self.assertEqual(self.listed(), [])


if __name__ == "__main__":
    unittest.main()
