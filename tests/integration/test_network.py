"""The network view of the real program: copies of a small helper under names of their own
hold TCP and UDP sockets, v4 and v6, to "internet" servers inside the test's own network
namespace; the Network section lists them per app, the inspector shows their connections
with what a fake IP-information service (on loopback, set by ipInfoURL) says of them."""
import json
import os
import shutil
import unittest
import urllib.parse

from info_service import FakeInfoService
from harness import unavailable, wait_for
from netns import SERVER4, SERVER6, NetworkTestCase

# Listens on TCP (v4 and v6) and UDP, says its ports, accepts and keeps what it accepts.
SERVER = r"""
import socket, sys, time
tcp4 = socket.create_server((sys.argv[1], 0))
tcp6 = socket.create_server((sys.argv[2], 0), family=socket.AF_INET6)
udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); udp.bind(("0.0.0.0", 0))
print(tcp4.getsockname()[1], tcp6.getsockname()[1], udp.getsockname()[1], flush=True)
held = []
for s in (tcp4, tcp6):
    s.settimeout(30)
    try:
        held.append(s.accept()[0])
    except OSError:
        pass
time.sleep(600)
"""

# Connects to the given servers and holds the connections.
CLIENT = r"""
import socket, sys, time
held = [socket.create_connection((sys.argv[i], int(sys.argv[i + 1]))) for i in range(1, len(sys.argv), 2)]
print("connected", flush=True)
time.sleep(600)
"""


def info_answer(path):
    """The service's format (keys in mixed case): a place for every address, home for /json."""
    if path == "/json":
        return {"ip": SERVER4, "City": "Home Town", "loc": "59.91,10.75"}, 200
    ip = path.strip("/").split("/")[0]
    return {"IP": ip, "City": "Paris", "Country": "FR",
            "org": "<img src=x onerror=alert(1)>", "Loc": "48.8534,2.3488"}, 200


class NetworkViewTest(NetworkTestCase):
    def setUp(self):
        super().setUp()
        self.service = FakeInfoService(info_answer).start_for(self)

    def test_apps_their_connections_and_what_the_service_says(self):
        server_exe, server = self.helper("qvnetserver", SERVER, SERVER4, SERVER6)
        tcp4_port, tcp6_port, udp_port = map(int, server.stdout.readline().split())
        # Started before the program, so the first update already sees it online.
        client_exe, client = self.helper("qvnetclient", CLIENT, SERVER4, str(tcp4_port),
                                         SERVER6, str(tcp6_port))
        self.assertEqual(client.stdout.readline().strip(), b"connected")
        service = self.service.url
        self.start({"firstRunDone": True, "ipInfoURL": service})

        client_key = client_exe.lower()
        self.assertTrue(wait_for(lambda: self.app(client_key), timeout=30), self.network())
        n = self.network()
        self.assertGreater(n["updates"], 0)
        self.assertGreaterEqual(n["rawConns"], 7)  # 2 listeners, 2 accepted, 2 connecting ends, 1 UDP
        c = self.app(client_key)
        self.assertEqual(c["count"], 2)
        self.assertEqual(c["servers"], 2)
        self.assertEqual(c["listening"], [])
        self.assertEqual(c["file"], "qvnetclient")
        self.assertEqual(c["name"], "Qvnetclient")
        s = self.app(server_exe.lower())
        self.assertEqual(sorted(s["listening"]), sorted([tcp4_port, tcp6_port, udp_port]))
        self.assertEqual(s["count"], 2)  # the accepted ends; their peers are "internet" too

        # Online for the first time after the first run: listed and remembered.
        # (noted just after the list is published)
        self.assertTrue(wait_for(lambda: "Qvnetclient" in [a["name"] for a in self.network()["newApps"]]))
        with open(self.profile.settings_path) as f:
            self.assertTrue(json.load(f)["knownNetApps"].get(client_key))

        query = "/api/netapp?key=" + urllib.parse.quote(client_exe.lower(), safe="")
        first = json.loads(self.program.api(query)[2])
        self.assertEqual(first["app"]["key"], client_key)
        self.assertEqual(sorted(x["remoteIP"] for x in first["app"]["conns"]), sorted([SERVER4, SERVER6]))
        self.assertTrue(all(x["kind"] == "internet" for x in first["app"]["conns"]))

        def located():
            reply = json.loads(self.program.api(query)[2])
            infos = [x["info"] for x in reply["app"]["conns"]]
            return reply if all(i and i["hasLoc"] for i in infos) and reply["home"] else None
        reply = wait_for(located, timeout=30)
        self.assertTrue(reply, self.service.paths)
        info = reply["app"]["conns"][0]["info"]
        self.assertEqual(info["city"], "Paris")
        self.assertEqual(info["org"], "<img src=x onerror=alert(1)>")
        self.assertEqual(reply["home"]["city"], "Home Town")
        raw = self.program.api(query)[2]
        self.assertNotIn(b"<img", raw)  # escaped in the JSON text
        # Each address asked once, in canonical form; nothing but public addresses.
        asked = sorted(p for p in self.service.paths if p != "/json")
        self.assertEqual(asked, sorted([f"/{SERVER4}/json", f"/{SERVER6}/json"]))

        missing = json.loads(self.program.api("/api/netapp?key=%2Fno%2Fsuch")[2])
        self.assertIsNone(missing)

    def test_route_trace_with_the_real_trace_program(self):
        if not (shutil.which("traceroute") or shutil.which("tracepath") or
                os.path.exists("/usr/sbin/traceroute")):
            unavailable("no traceroute or tracepath")
        self.start({"firstRunDone": True,
                    "ipInfoURL": self.service.url})
        refused = self.program.action("net.trace", ip="10.0.0.1")
        self.assertEqual(refused, {"ok": False, "message": "Only servers on the internet can be traced."})
        none = json.loads(self.program.api(f"/api/trace?ip={SERVER4}")[2])
        self.assertEqual(none, {"target": SERVER4, "none": True})

        self.assertEqual(self.program.action("net.trace", ip="::ffff:" + SERVER4)["ok"], True)

        def done():
            t = json.loads(self.program.api(f"/api/trace?ip={SERVER4}")[2])
            return t if not t.get("running", True) else None
        trace = wait_for(done, timeout=60)
        self.assertTrue(trace, "the trace did not end")
        self.assertEqual(trace["error"], "")
        self.assertEqual(trace["target"], SERVER4)
        # The server sits on this namespace's own loopback: one hop, the server itself.
        self.assertEqual([h["ip"] for h in trace["hops"]], [SERVER4])
        self.assertEqual(trace["hops"][0]["n"], 1)
        self.assertEqual(trace["hops"][0]["kind"], "internet")
        self.assertGreaterEqual(trace["hops"][0]["ms"], 1)
        # Its location arrives from the service, asked once.
        located = wait_for(lambda: (lambda t: t if t["hops"][0]["info"] else None)(
            json.loads(self.program.api(f"/api/trace?ip={SERVER4}")[2])), timeout=30)
        self.assertEqual(located["hops"][0]["info"]["city"], "Paris")
        self.assertEqual(self.service.paths.count(f"/{SERVER4}/json"), 1)


if __name__ == "__main__":
    unittest.main()
