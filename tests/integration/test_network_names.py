"""Host names of the real program's connections, from the hosts file and from a fake name
server on the namespace's loopback (both seen only by the program, mounted over
/etc/hosts and /etc/resolv.conf in its own mount namespace): a name with its trailing dot,
IPv6, a name that comes too late and questions never answered. A stuck look-up frees its
worker by the limit, a late name is never shown, and the page answers throughout."""
import unittest

from harness import wait_for
from info_service import FakeInfoService
from name_server import FakeNameServer
from netns import NetworkTestCase, add_addresses

FROM_FILE = "198.51.100.20"
DOTTED = "198.51.100.21"
DOTTED6 = "2001:db8::21"
LATE = "198.51.100.22"
SILENT = ["198.51.100.23", "198.51.100.24", "198.51.100.25", "198.51.100.26"]
AFTER_STUCK = "198.51.100.27"
AFTER_LATE = "198.51.100.28"

NAMES = {
    DOTTED: ("dotted.example.net.", "answer"),
    DOTTED6: ("six.example.net.", "answer"),
    LATE: ("late.example.net.", "late"),
    AFTER_STUCK: ("after-stuck.example.net.", "answer"),
    AFTER_LATE: ("after-late.example.net.", "answer"),
    **{a: (f"silent{i}.example.net.", "silent") for i, a in enumerate(SILENT)},
    # Also known to the hosts file, which comes first.
    FROM_FILE: ("dns.example.net.", "answer"),
}


class HostNamesTest(NetworkTestCase):
    def setUp(self):
        super().setUp()
        add_addresses(FROM_FILE, DOTTED, DOTTED6, LATE, AFTER_STUCK, AFTER_LATE, *SILENT)
        self.dns = FakeNameServer(NAMES).start_for(self)
        # No host name from the service: what shows comes from the system's resolver.
        self.service = FakeInfoService(lambda path: ({"ip": path.strip("/").split("/")[0]}, 200)
                                       ).start_for(self)
        self.use_name_files(f"{FROM_FILE} files.example.org\n")
        self.port = self.listen()

    def client(self, *addresses):
        return self.connect("qvnamesclient", self.port, *addresses)

    def hosts(self, key):
        reply = self.netapp(key)  # asserts that the page answered
        if not reply:
            return {}
        return {c["remoteIP"]: c["host"] for c in reply["app"]["conns"]}

    def wait_host(self, key, address, timeout=30):
        return wait_for(lambda: self.hosts(key).get(address), timeout=timeout)

    def test_names_from_the_hosts_file_and_the_name_server_within_the_limit(self):
        key = self.client(FROM_FILE, DOTTED, DOTTED6, LATE, *SILENT).lower()
        self.start({"firstRunDone": True, "ipInfoURL": self.service.url})

        self.assertEqual(self.wait_host(key, FROM_FILE), "files.example.org")
        self.assertEqual(self.wait_host(key, DOTTED), "dotted.example.net")
        self.assertEqual(self.wait_host(key, DOTTED6), "six.example.net")
        self.assertFalse(self.dns.was_asked(FROM_FILE))  # the hosts file answered it

        # Five questions held (more than the four workers) ...
        self.assertTrue(wait_for(lambda: all(self.dns.was_asked(a) for a in [LATE, *SILENT]),
                                 timeout=30), self.dns.asked)
        # ... and a later address still gets its name: the stuck ones gave their workers back.
        self.client(AFTER_STUCK)
        self.assertEqual(self.wait_host(key, AFTER_STUCK, timeout=20), "after-stuck.example.net",
                         self.dns.asked)

        # The late answer arrives after the limit and is never shown: once it has been sent,
        # a look-up started later ends first with its name, the late one still without.
        self.assertTrue(wait_for(lambda: self.dns.was_answered(LATE), timeout=30))
        self.client(AFTER_LATE)
        self.assertEqual(self.wait_host(key, AFTER_LATE), "after-late.example.net")
        shown = self.hosts(key)
        self.assertEqual(shown[LATE], "")
        self.assertEqual([shown[a] for a in SILENT], [""] * len(SILENT))
        self.assertEqual(self.dns.asked.count(LATE), 1)  # asked once, not again


if __name__ == "__main__":
    unittest.main()
