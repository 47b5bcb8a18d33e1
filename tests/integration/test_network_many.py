"""600 connections of one app to 300 servers (two each, IPv4 and IPv6): the real program's
list and inspector stay right, each server's name and place are asked for once, never more
than four at a time, and the page answers while they come in."""
import unittest

from harness import wait_for
from info_service import FakeInfoService
from name_server import FakeNameServer
from netns import NetworkTestCase, add_addresses

SERVERS = [f"198.51.100.{i}" for i in range(100, 250)] + \
          [f"2001:db8:5::{i:x}" for i in range(1, 151)]


def name_of(address):
    return "srv-" + address.replace(".", "-").replace(":", "-") + ".example.net"


def answer(path):
    ip = path.strip("/").split("/")[0]
    if path == "/json":
        return {"ip": "198.51.100.1", "city": "Home Town", "loc": "59.91,10.75"}, 200
    return {"ip": ip, "city": "City " + ip, "loc": "48.85,2.35"}, 200


class ManyConnectionsTest(NetworkTestCase):
    def setUp(self):
        super().setUp()
        add_addresses(*SERVERS)
        self.dns = FakeNameServer({a: (name_of(a) + ".", "answer") for a in SERVERS}).start_for(self)
        self.service = FakeInfoService(answer).start_for(self)
        self.use_name_files()

    def test_six_hundred_connections_to_three_hundred_servers(self):
        port = self.listen()
        key = self.connect("qvmanyclient", port, *SERVERS, *SERVERS)
        self.start({"firstRunDone": True, "ipInfoURL": self.service.url})

        app = wait_for(lambda: self.app(key), timeout=30)
        self.assertTrue(app, self.network())
        self.assertEqual((app["count"], app["servers"]), (600, 300))
        self.assertGreaterEqual(self.network()["rawConns"], 1201)  # both ends, and the listener

        reply = self.netapp(key)
        conns = reply["app"]["conns"]
        self.assertEqual(len(conns), 600)
        self.assertEqual(sorted(c["remoteIP"] for c in conns), sorted(SERVERS * 2))
        self.assertTrue(all(c["remotePort"] == int(port) and c["state"] == "Connected" for c in conns))
        self.assertEqual(len({(c["localIP"], c["localPort"]) for c in conns}), 600)

        def complete():
            view = self.netapp(key)["app"]["conns"]  # answers at once every time
            done = all(c["info"] and c["info"]["city"] == "City " + c["remoteIP"] and
                       c["host"] == name_of(c["remoteIP"]) for c in view)
            return view if done else None
        view = wait_for(complete, timeout=120)
        self.assertTrue(view, (len(self.dns.asked), len(self.service.paths)))

        # Each server asked once of each, never more than the four workers at a time.
        self.assertEqual(sorted(self.dns.asked), sorted(SERVERS))
        asked = [p for p in self.service.paths if p != "/json"]
        self.assertEqual(sorted(asked), sorted(f"/{a}/json" for a in SERVERS))
        self.assertLessEqual(self.service.most, 4)
        self.assertEqual(self.app(key)["count"], 600)


if __name__ == "__main__":
    unittest.main()
