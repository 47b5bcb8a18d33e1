"""Autopilot over the real process table: a program that works hard becomes the target,
is boosted after its busy time and counted; quitting ends the boost and counts its time."""
import json
import os
import shutil
import socket
import subprocess
import time
import unittest

from harness import BUSY_COPIES, VERSION, Profile, Program, wait_for
from procinfo import scheduling

# A copy of a program that only burns processor time, under a name no other process has,
# so that it forms an application of its own.
# A user with no account (not a system one) standing for the desktop user.
DESKTOP_UID = 61234
BUSY_NAME = "qvbusyapp"


def saved_settings(profile):
    try:
        with open(profile.settings_path) as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def send_control(profile, line):
    """Sends one line to the running copy's control channel and returns its answer."""
    path = os.path.join(profile.runtime, "quorvane", "control.sock")
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.settimeout(10)
        s.connect(path)
        s.sendall(line.encode() + b"\n")
        return s.recv(64).decode()


class AutopilotTest(unittest.TestCase):
    def setUp(self):
        self.profile = Profile()
        if os.geteuid() == 0:
            self.profile.env["SUDO_UID"] = str(DESKTOP_UID)
        self.children = []

    def tearDown(self):
        for c in self.children:
            c.kill()
            c.wait()
        self.profile.cleanup()

    def prefer_busy(self):
        """The machine may run other busy programs: the user's strong preference for ours
        makes it the target whenever it works hard."""
        self.profile.write_settings({"learned": {BUSY_NAME: {"name": "Qvbusyapp", "picked": 10}}})

    def start_busy(self):
        exe = os.path.join(self.profile.root, BUSY_NAME)
        shutil.copy(shutil.which("yes"), exe)
        # Run as root, the program serves the desktop user's apps (as sudo names that user,
        # see setUp), never root's own: the busy copies run as such a user.
        uid = DESKTOP_UID if os.geteuid() == 0 else None
        os.chmod(self.profile.root, 0o755)
        for _ in range(BUSY_COPIES):
            self.children.append(self.profile.spawn([exe], uid=uid, stdout=subprocess.DEVNULL))
        self.before = {c.pid: scheduling(c.pid) for c in self.children}

    def test_busy_program_is_boosted_and_its_time_counted_at_quit(self):
        self.prefer_busy()
        self.start_busy()
        p = Program(self.profile).wait_ready()
        started = time.monotonic()
        try:
            def learned():
                entry = (saved_settings(self.profile).get("learned") or {}).get(BUSY_NAME) or {}
                return entry if entry.get("boosts", 0) >= 1 else None
            entry = wait_for(learned, 30) or {}
            self.assertGreaterEqual(entry.get("boosts", 0), 1, p.output())
            # Not before it has worked hard for the usual five seconds.
            self.assertGreaterEqual(time.monotonic() - started, 5)
            self.assertEqual(entry.get("manual"), 0)
            self.assertEqual(entry.get("name"), "Qvbusyapp")
            if os.geteuid() == 0:
                # Raised for real while boosting (without the right, nothing is changed).
                raised = lambda: all(scheduling(c.pid)["nice"] == -5 for c in self.children)
                self.assertTrue(wait_for(raised, 10),
                                {c.pid: scheduling(c.pid) for c in self.children})
            # Long enough a boost for its time to count in whole seconds.
            time.sleep(1.5)
        finally:
            p.stop()  # SIGTERM: the program ends the boost before it exits
        for c in self.children:
            self.assertEqual(scheduling(c.pid), self.before[c.pid], "restored at quit")
        saved = saved_settings(self.profile)
        self.assertGreaterEqual(saved["stats"]["boosts"], 1)
        self.assertGreater(saved["stats"]["boostSeconds"], 1)
        self.assertGreater(saved["learned"][BUSY_NAME]["seconds"], 1)

    def test_session_end_ends_the_boost_and_the_program_goes_on(self):
        self.prefer_busy()
        self.start_busy()
        p = Program(self.profile).wait_ready()
        try:
            self.assertTrue(wait_for(
                lambda: saved_settings(self.profile).get("stats", {}).get("boosts", 0) >= 1, 30),
                "autopilot never boosted the busy program")
            # Long enough a boost for its time to count in whole seconds.
            time.sleep(1.2)
            # Answered only once the boost has ended and its time is counted.
            self.assertEqual(send_control(self.profile, "endsession"), "ok\n")
            stats = saved_settings(self.profile)["stats"]
            self.assertEqual(stats["boosts"], 1)
            self.assertGreater(stats["boostSeconds"], 1)
            for c in self.children:
                self.assertEqual(scheduling(c.pid), self.before[c.pid], "restored at session end")
            self.assertEqual(p.state()["version"], VERSION)
        finally:
            p.stop()

    def test_autopilot_off_boosts_nothing(self):
        p = Program(self.profile).wait_ready()
        try:
            self.assertTrue(p.action("setting.set", key="autopilot", value=False)["ok"])
            self.start_busy()

            def watched():
                b = p.state()["boost"]
                t = b.get("target") or {}
                return b if t.get("key") == BUSY_NAME and t.get("working") else None
            # The program sees the busy program as the one it would boost.
            b = wait_for(watched, 30)
            self.assertTrue(b, p.state()["boost"].get("target"))
            self.assertEqual(b["autopilot"]["status"], "Off")
            # For longer than the five seconds of hard work after which autopilot boosts.
            seen = time.monotonic()
            while time.monotonic() - seen < 7:
                b = p.state()["boost"]
                self.assertIs(b["active"], False)
                self.assertEqual(b["autopilot"]["status"], "Off")
                time.sleep(0.2)
            self.assertTrue(watched(), "the program stopped watching the busy program")
            saved = saved_settings(self.profile)
            self.assertNotIn(BUSY_NAME, saved.get("learned") or {})
            self.assertEqual(saved["stats"]["boosts"], 0)
            # The same program is boosted as soon as autopilot is back on.
            self.assertTrue(p.action("setting.set", key="autopilot", value=True)["ok"])
            self.assertTrue(wait_for(lambda: p.state()["boost"]["active"], 20),
                            "autopilot on did not boost the busy program")
        finally:
            p.stop()


if __name__ == "__main__":
    unittest.main()
