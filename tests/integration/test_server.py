"""The loopback server: Host and token checks, routes and settings, over real HTTP."""
import json
import os
import socket
import threading
import unittest

from harness import VERSION, Profile, Program


class ServerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.profile = Profile()
        cls.p = Program(cls.profile).wait_ready()

    @classmethod
    def tearDownClass(cls):
        cls.p.stop()
        cls.profile.cleanup()

    def test_refusals(self):
        p = self.p
        good_host = f"127.0.0.1:{p.port}"
        cases = [
            ("upper-case host", f"LOCALHOST:{p.port}", p.token),
            ("host without port", "127.0.0.1", p.token),
            ("wrong port", f"127.0.0.1:{p.port + 1}", p.token),
            ("ipv6 host", f"[::1]:{p.port}", p.token),
            ("foreign host", f"evil.example:{p.port}", p.token),
            ("last character differs", good_host, p.token[:-1] + ("0" if p.token[-1] != "0" else "1")),
            ("one character short", good_host, p.token[:-1]),
            ("no token", good_host, None),
        ]
        for name, host, token in cases:
            with self.subTest(name):
                headers = {"X-Token": token} if token is not None else {}
                status, _, body = p.request("GET", "/api/state", headers=headers, host=host)
                self.assertEqual((status, body), (403, b"forbidden"))

    def test_token_in_query_and_header(self):
        p = self.p
        status, _, _ = p.request("GET", f"/api/state?t={p.token}")
        self.assertEqual(status, 200)
        # The header wins over the query.
        status, _, _ = p.request("GET", f"/api/state?t={p.token}", headers={"X-Token": "0" * 32})
        self.assertEqual(status, 403)

    def test_page_needs_the_host_but_no_token(self):
        p = self.p
        status, headers, body = p.request("GET", "/")
        self.assertEqual(status, 200)
        self.assertIn("text/html", headers["Content-Type"])
        self.assertEqual(headers["Cache-Control"], "no-cache")
        self.assertIn(b"Quorvane+", body)
        self.assertEqual(p.request("GET", "/", host="localhost")[0], 403)
        status, headers, _ = p.request("GET", "/index.html")
        self.assertIn(status, (301, 302, 307, 308))
        self.assertEqual(headers["Location"], "/")
        self.assertEqual(p.request("GET", "/no/such/file.js")[0], 404)

    def test_state_document(self):
        status, headers, body = self.p.api("/api/state")
        self.assertEqual(status, 200)
        self.assertEqual(headers["Content-Type"], "application/json")
        self.assertEqual(headers["Cache-Control"], "no-store")
        doc = json.loads(body)
        self.assertEqual(doc["version"], VERSION)
        self.assertEqual(doc["platform"]["recycleBin"], "Trash")

    def test_action_replies(self):
        p = self.p
        self.assertEqual(p.api("/api/action")[:1], (200,))
        self.assertEqual(p.api("/api/action")[2], b"")
        cases = [
            ("not json", "{", "Bad request"),
            ("not an object", "[1,2]", "Bad request"),
            ("action not text", json.dumps({"action": 5}), "Unknown action"),
            ("wrong case", json.dumps({"action": "App.Quit"}), "Unknown action"),
            ("unknown", json.dumps({"action": "no.such"}), "Unknown action"),
        ]
        for name, body, message in cases:
            with self.subTest(name):
                status, _, reply = p.api("/api/action", method="POST", body=body)
                self.assertEqual(status, 200)
                self.assertEqual(json.loads(reply), {"ok": False, "message": message})

    def test_setting_is_written_to_disk(self):
        p = self.p
        self.assertEqual(p.action("setting.set", key="autoOff", value=False)["ok"], True)
        with open(self.profile.settings_path) as f:
            self.assertIs(json.load(f)["autoOff"], False)
        reply = p.action("setting.set", key="heatLimit", value=69)
        self.assertEqual(reply, {"ok": False, "message": "Pick between 70° and 105°"})
        self.assertTrue(p.action("setting.set", key="heatLimit", value=80)["ok"])
        with open(self.profile.settings_path) as f:
            self.assertEqual(json.load(f)["heatLimitC"], 80)

    def test_bad_requests_harm_only_themselves(self):
        p = self.p
        # A client that sends half a request and stalls, a garbage request and a huge
        # body, all at once; normal requests keep working meanwhile.
        stalled = socket.create_connection(("127.0.0.1", p.port))
        stalled.sendall(b"GET /api/state HTTP/1.1\r\nHost: 127.0.0.1:")
        garbage = socket.create_connection(("127.0.0.1", p.port))
        garbage.sendall(b"\x00\x01 nonsense \r\n\r\n")
        huge = socket.create_connection(("127.0.0.1", p.port))
        huge.sendall(f"POST /api/action HTTP/1.1\r\nHost: 127.0.0.1:{p.port}\r\n"
                     f"X-Token: {p.token}\r\nContent-Length: {8 << 20}\r\n\r\n".encode())
        try:
            results = []

            def poll():
                results.append(p.api("/api/state")[0])

            threads = [threading.Thread(target=poll) for _ in range(20)]
            for t in threads:
                t.start()
            for t in threads:
                t.join(15)
            self.assertEqual(results, [200] * 20)
            garbage.settimeout(5)
            self.assertTrue(garbage.recv(64).startswith(b"HTTP/1.1 4"))
            huge.settimeout(5)
            self.assertTrue(huge.recv(64).startswith(b"HTTP/1.1 413"))
        finally:
            for s in (stalled, garbage, huge):
                s.close()


if __name__ == "__main__":
    unittest.main()
