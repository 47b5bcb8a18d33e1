"""Any local program may connect: a flood of idle connections must not take the program's
open files, and the page and the settings work again as soon as it ends."""
import json
import resource
import select
import socket
import unittest

from harness import VERSION, Profile, Program, wait_for

FLOOD = 1100  # above a desktop's usual soft limit of 1,024 open files


class FloodTest(unittest.TestCase):
    def setUp(self):
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        if hard != resource.RLIM_INFINITY and hard < FLOOD + 200:
            self.fail(f"this test needs {FLOOD + 200} open files; the hard limit is {hard}")
        self.old_limit = (soft, hard)
        resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, FLOOD + 200), hard))
        self.profile = Profile()
        self.p = Program(self.profile).wait_ready()
        self.flood = []

    def tearDown(self):
        for s in self.flood:
            s.close()
        self.p.stop()
        self.profile.cleanup()
        resource.setrlimit(resource.RLIMIT_NOFILE, self.old_limit)

    def test_idle_connections_past_the_limit_are_closed_and_the_program_recovers(self):
        for _ in range(FLOOD):
            s = socket.create_connection(("127.0.0.1", self.p.port), timeout=10)
            s.setblocking(False)
            self.flood.append(s)

        # The program ends connections it will not serve instead of holding them (and an
        # open file each) until it runs out.
        ended = set()

        def count_ended():
            poller = select.poll()
            by_fd = {s.fileno(): s for s in self.flood if s not in ended}
            for fd in by_fd:
                poller.register(fd, select.POLLIN)
            for fd, _ in poller.poll(200):
                s = by_fd[fd]
                try:
                    got = s.recv(4096)
                except BlockingIOError:
                    continue
                except ConnectionResetError:
                    got = b""
                # Closed, or told it is one too many and then closed.
                if got == b"" or got.startswith(b"HTTP/1.1 503"):
                    ended.add(s)
            return len(ended) >= FLOOD - 200

        self.assertTrue(wait_for(count_ended, timeout=60), f"only {len(ended)} ended")

        for s in self.flood:
            s.close()
        self.flood = []
        # Served again once the flood is gone, and a change reaches the file.
        self.assertTrue(wait_for(self._answers, timeout=30), "not served after the flood")
        self.assertEqual(self.p.state()["version"], VERSION)
        self.assertEqual(self.p.action("setting.set", key="keepAwake", value=False),
                         {"ok": True, "message": ""})
        with open(self.profile.settings_path) as f:
            self.assertIs(json.load(f)["keepAwake"], False)

    def _answers(self):
        try:
            return self.p.request("GET", "/", timeout=5)[0] == 200
        except OSError:
            return False


if __name__ == "__main__":
    unittest.main()
