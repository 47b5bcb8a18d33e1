"""Route traces of the real program with the real traceroute over two routers: network
namespaces of the test's own joined by veth pairs, the program's on 10.77.1.0/24 (the first
router is its "local" hop), the second router silenced by nft (its hop never answers), the
server on documentation addresses (198.51.100.0/24, 2001:db8::/32), over IPv4 and IPv6. Nothing
leaves these namespaces; the IP-information service is a fake on the program's loopback."""
import json
import os
import shutil
import subprocess
import unittest

from info_service import FakeInfoService
from harness import unavailable, wait_for
from netns import NetworkTestCase

SERVER4 = "198.51.100.10"
SERVER6 = "2001:db8:100::10"
ROUTER1_4, ROUTER1_6 = "10.77.1.1", "fd77:1::1"

# The second router answers no probe: its time-exceeded messages are dropped on the way out.
SILENCE = """table inet quiet {
  chain out {
    type filter hook output priority 0; policy accept;
    icmp type time-exceeded drop
    icmpv6 type time-exceeded drop
  }
}
"""


LISTENER = r"""
import socket
s = socket.create_server(("::", 0), family=socket.AF_INET6, dualstack_ipv6=True)
print(s.getsockname()[1], flush=True)
while True:
    s.accept()[0].close()
"""
CONNECT = "import socket, sys; socket.create_connection((sys.argv[1], int(sys.argv[2])), timeout=2).close()"


def run(*args):
    r = subprocess.run(list(args), capture_output=True, text=True)
    if r.returncode != 0:
        raise AssertionError(f"{' '.join(args)}: {r.stderr.strip()}")
    return r.stdout


class Topology:
    """Four named namespaces: prog ─ r1 ─ r2 ─ srv."""

    def __init__(self):
        tag = str(os.getpid())
        self.ns = {k: f"qv{k}{tag}" for k in ("prog", "r1", "r2", "srv")}
        self.made = []
        self.listener = None

    def exec(self, ns, *args):
        return run("ip", "netns", "exec", self.ns[ns], *args)

    def link(self, a, a_if, b, b_if):
        run("ip", "link", "add", a_if, "netns", self.ns[a], "type", "veth", "peer", "name", b_if,
            "netns", self.ns[b])

    def addr(self, ns, dev, *addrs):
        for a in addrs:
            extra = ["nodad"] if ":" in a else []
            run("ip", "-n", self.ns[ns], "addr", "add", a, "dev", dev, *extra)
        run("ip", "-n", self.ns[ns], "link", "set", dev, "up")

    def route(self, ns, *args):
        run("ip", "-n", self.ns[ns], *args)

    def build(self):
        for name in self.ns.values():
            run("ip", "netns", "add", name)
            self.made.append(name)
            run("ip", "-n", name, "link", "set", "lo", "up")
        self.link("prog", "p0", "r1", "r1a")
        self.link("r1", "r1b", "r2", "r2a")
        self.link("r2", "r2b", "srv", "s0")
        self.addr("prog", "p0", "10.77.1.2/24", "fd77:1::2/64")
        self.addr("r1", "r1a", ROUTER1_4 + "/24", ROUTER1_6 + "/64")
        self.addr("r1", "r1b", "203.0.113.1/30", "2001:db8:12::1/64")
        self.addr("r2", "r2a", "203.0.113.2/30", "2001:db8:12::2/64")
        self.addr("r2", "r2b", "198.51.100.1/24", "2001:db8:100::1/64")
        self.addr("srv", "s0", SERVER4 + "/24", SERVER6 + "/64")
        for r in ("r1", "r2"):
            self.exec(r, "sysctl", "-qw", "net.ipv4.ip_forward=1")
            self.exec(r, "sysctl", "-qw", "net.ipv6.conf.all.forwarding=1")
        self.route("prog", "route", "add", "default", "via", ROUTER1_4)
        self.route("prog", "-6", "route", "add", "default", "via", ROUTER1_6)
        self.route("r1", "route", "add", "198.51.100.0/24", "via", "203.0.113.2")
        self.route("r1", "-6", "route", "add", "2001:db8:100::/64", "via", "2001:db8:12::2")
        self.route("r2", "route", "add", "10.77.1.0/24", "via", "203.0.113.1")
        self.route("r2", "-6", "route", "add", "fd77:1::/64", "via", "2001:db8:12::1")
        self.route("srv", "route", "add", "default", "via", "198.51.100.1")
        self.route("srv", "-6", "route", "add", "default", "via", "2001:db8:100::1")
        # Links warmed up (neighbours known, forwarding proven) before a trace runs: a
        # connection from the program's namespace to a listener on the server, both families.
        self.listener = subprocess.Popen(
            ["ip", "netns", "exec", self.ns["srv"], "python3", "-c", LISTENER],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        port = self.listener.stdout.readline().decode().strip()
        for target in (SERVER4, SERVER6):
            reached = wait_for(lambda: subprocess.run(
                ["ip", "netns", "exec", self.ns["prog"], "python3", "-c", CONNECT, target, port],
                capture_output=True).returncode == 0, timeout=20)
            if not reached:
                raise AssertionError(f"{target} is not reachable through the routers")
        r = subprocess.run(["ip", "netns", "exec", self.ns["r2"], "nft", "-f", "-"], input=SILENCE,
                           capture_output=True, text=True)
        if r.returncode != 0:
            raise AssertionError("nft: " + r.stderr)

    def destroy(self):
        if self.listener:
            self.listener.kill()
            self.listener.wait()
            self.listener.stdout.close()
        for name in reversed(self.made):
            subprocess.run(["ip", "netns", "del", name], capture_output=True)


def info_answer(path):
    """A place for the server, none for other addresses."""
    ip = path.strip("/").split("/")[0]
    if path == "/json":
        return {"ip": "10.77.1.2", "city": "Home Town", "loc": "59.91,10.75"}, 200
    if ip in (SERVER4, SERVER6):
        return {"ip": ip, "City": "Lisbon", "Country": "PT", "Loc": "38.72,-9.14"}, 200
    return {"error": "unknown"}, 404


class RouteTraceTest(NetworkTestCase):
    def build_network(self):
        for tool in ("ip", "nft"):
            if not shutil.which(tool) and not os.path.exists("/usr/sbin/" + tool):
                unavailable(tool + " is not installed")
        if not (shutil.which("traceroute") or os.path.exists("/usr/sbin/traceroute")):
            unavailable("traceroute is not installed")
        self.topology = Topology()
        self.addCleanup(self.topology.destroy)
        self.topology.build()
        return self.topology.ns["prog"]

    def setUp(self):
        super().setUp()
        self.service = FakeInfoService(info_answer).start_for(self)

    def trace(self, ip):
        self.assertEqual(self.program.action("net.trace", ip=ip), {"ok": True, "message": ""})

        def done():
            t = json.loads(self.program.api(f"/api/trace?ip={ip}")[2])
            return t if t.get("running") is False else None
        t = wait_for(done, timeout=60)
        self.assertTrue(t, f"the trace of {ip} did not end")
        return t

    def test_both_routers_the_silent_one_and_the_server_over_v4_and_v6(self):
        self.start({"firstRunDone": True, "ipInfoURL": self.service.url})

        for server, router1 in ((SERVER4, ROUTER1_4), (SERVER6, ROUTER1_6)):
            t = self.trace(server)
            self.assertEqual(t["error"], "", t)
            hops = t["hops"]
            self.assertEqual([(h["n"], h["ip"], h["kind"]) for h in hops],
                             [(1, router1, "local"), (2, "", ""), (3, server, "internet")], t)
            self.assertGreaterEqual(hops[0]["ms"], 1)
            self.assertEqual(hops[1]["ms"], -1)
            self.assertGreaterEqual(hops[2]["ms"], 1)
            # The server's place arrives from the service.
            located = wait_for(lambda: (lambda t: t if t["hops"][2]["info"] else None)(
                json.loads(self.program.api(f"/api/trace?ip={server}")[2])), timeout=30)
            self.assertTrue(located, self.service.paths)
            self.assertEqual(located["hops"][2]["info"]["city"], "Lisbon")
            self.assertTrue(located["hops"][2]["info"]["hasLoc"])

        # Asked once per server, and never for the local router or anything not public.
        asked = sorted(p for p in self.service.paths if p != "/json")
        self.assertEqual(asked, sorted([f"/{SERVER4}/json", f"/{SERVER6}/json"]))


if __name__ == "__main__":
    unittest.main()
