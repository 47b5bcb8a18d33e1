"""The real program against an IP-information service that misbehaves in every way it can:
garbage, wrong types, errors with a JSON body, 5 MB, an answer a byte a second and no answer
at all. Each such address keeps only its address, nothing wrong is shown, the page answers
while every worker waits, and the workers come back by the deadline for the next address."""
import json
import unittest

from harness import wait_for
from info_service import FakeInfoService
from netns import NetworkTestCase, add_addresses

WRONG_PLACE = {"city": "Wrongville", "country": "XX", "org": "Wrong Org", "loc": "10,10"}


def raw(status, body, length=None):
    def send(handler, ended):
        try:
            handler.send_response(status)
            handler.send_header("Content-Type", "application/json")
            handler.send_header("Content-Length", str(len(body) if length is None else length))
            handler.end_headers()
            handler.wfile.write(body)
        except OSError:
            pass
    return send


def trickle(handler, ended):
    """A valid answer, one byte a second."""
    body = json.dumps(WRONG_PLACE).encode()
    try:
        handler.send_response(200)
        handler.send_header("Content-Length", str(len(body)))
        handler.end_headers()
        for i in range(len(body)):
            handler.wfile.write(body[i:i + 1])
            handler.wfile.flush()
            if ended.wait(1):
                return
    except OSError:
        pass


def silent(handler, ended):
    ended.wait()


BIG = json.dumps({**WRONG_PLACE, "pad": "x" * (5 << 20)}).encode()

# Address -> how the service answers for it.
BAD = {
    "203.0.113.1": raw(200, b"<html>not json {{{"),
    "203.0.113.2": ({"city": 5, "country": ["FR"], "org": {"name": "x"}, "loc": "NaN,1"}, 200),
    "203.0.113.3": (WRONG_PLACE, 404),
    "203.0.113.4": (WRONG_PLACE, 429),
    "203.0.113.5": raw(200, BIG),
    "203.0.113.6": raw(200, b'{"city": "Wrongville"', length=5 << 20),  # ends early
}
# These four hold every worker at once.
HANGING = {
    "203.0.113.7": trickle,
    "203.0.113.8": silent,
    "203.0.113.9": silent,
    "203.0.113.10": silent,
}
GOOD = "203.0.113.20"


def answer(path):
    ip = path.strip("/").split("/")[0]
    if path == "/json":
        return {"ip": "198.51.100.1", "city": "Home Town", "loc": "59.91,10.75"}, 200
    if ip == GOOD:
        return {"ip": ip, "city": "Paris", "loc": "48.8534,2.3488"}, 200
    return {**BAD, **HANGING}[ip]


class BadServiceTest(NetworkTestCase):
    def setUp(self):
        super().setUp()
        add_addresses(*BAD, *HANGING, GOOD)
        self.service = FakeInfoService(answer).start_for(self)
        self.port = self.listen()

    def client(self, *addresses):
        return self.connect("qvbadclient", self.port, *addresses)

    def infos(self, key):
        reply = self.netapp(key)
        return {c["remoteIP"]: c["info"] for c in reply["app"]["conns"]} if reply else {}

    def test_every_bad_answer_leaves_the_address_alone_and_the_workers_come_back(self):
        key = self.client(*HANGING)
        self.start({"firstRunDone": True, "ipInfoURL": self.service.url})
        self.assertTrue(wait_for(lambda: self.app(key), timeout=30), self.network())

        # Every worker is held by the service ...
        self.netapp(key)  # the inspector asks for its addresses
        self.assertTrue(wait_for(lambda: all(self.service.asked(a) for a in HANGING), timeout=30),
                        self.service.paths)
        # ... and the page answers all the same, without what it can't know yet.
        self.assertTrue(all(i is None for i in self.infos(key).values()), self.infos(key))
        self.assertEqual(self.program.state("network")["network"]["apps"][0]["key"], key)

        # The bad answers come after the hanging ones, and the good one last: each is asked
        # only once a worker is back.
        self.client(*BAD)
        self.assertTrue(wait_for(lambda: len(self.infos(key)) == len(HANGING) + len(BAD), timeout=30))
        self.client(GOOD)
        located = wait_for(lambda: (self.infos(key).get(GOOD) or {}).get("city"), timeout=60)
        self.assertEqual(located, "Paris", self.service.paths)

        def all_known():
            infos = self.infos(key)
            return infos if all(infos.get(a) for a in [*BAD, *HANGING]) else None
        infos = wait_for(all_known, timeout=60)
        self.assertTrue(infos, self.infos(key))
        for address in [*BAD, *HANGING]:
            self.assertEqual(infos[address], {"ip": address, "host": "", "city": "", "region": "",
                                              "country": "", "org": "", "lat": 0, "lon": 0,
                                              "hasLoc": False}, address)
        # Each asked once.
        asked = [p for p in self.service.paths if p != "/json"]
        self.assertEqual(sorted(asked), sorted(f"/{a}/json" for a in [*BAD, *HANGING, GOOD]))


if __name__ == "__main__":
    unittest.main()
