"""The power mode while boosting, against a power-profiles service on a private system
bus: held during a boost, released when it ends, and gone when the program is killed."""
import json
import os
import shutil
import signal
import subprocess
import unittest

from harness import BUSY_COPIES, Profile, Program, unavailable, wait_for

FIXTURES = os.path.join(os.path.dirname(__file__), "..", "fixtures")
SERVICE = "org.freedesktop.UPower.PowerProfiles"
PATH = "/org/freedesktop/UPower/PowerProfiles"


class PowerModeTest(unittest.TestCase):
    def setUp(self):
        if not (shutil.which("dbus-daemon") and shutil.which("gdbus")):
            unavailable("dbus-daemon and gdbus are needed")
        self.profile = Profile()
        self.procs = []
        socket_path = os.path.join(self.profile.root, "system_bus")
        self.address = f"unix:path={socket_path}"
        self.bus = self.start(["dbus-daemon", "--session", "--nofork", f"--address={self.address}"])
        self.assertTrue(wait_for(lambda: os.path.exists(socket_path), 10))
        env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=self.address, QV_PPD_NAME=SERVICE)
        self.start(["/usr/bin/python3", "-m", "dbusmock", "--system", "-t",
                    os.path.join(FIXTURES, "linux", "dbus", "power_profiles.py"), "-p", "{}"], env=env)
        self.assertTrue(wait_for(lambda: self.active_profile() == "balanced", 15),
                        "the power-profiles service did not start")
        self.profile.env["DBUS_SYSTEM_BUS_ADDRESS"] = self.address
        # The busy program the boost is for, preferred over anything else busy here.
        exe = os.path.join(self.profile.root, "qvpowerapp")
        shutil.copy(shutil.which("yes"), exe)
        self.profile.write_settings({"learned": {"qvpowerapp": {"name": "Qvpowerapp", "picked": 10}}})
        for _ in range(BUSY_COPIES):
            self.procs.append(self.profile.spawn([exe], stdout=subprocess.DEVNULL,
                                                 stderr=subprocess.DEVNULL))
        self.program = None

    def tearDown(self):
        if self.program:
            self.program.stop()
        for p in reversed(self.procs):
            if p.poll() is None:
                p.kill()
            p.wait()
        self.profile.cleanup()

    def start(self, args, env=None, stdout=subprocess.DEVNULL):
        p = subprocess.Popen(args, env=env, stdout=stdout, stderr=subprocess.DEVNULL,
                             stdin=subprocess.DEVNULL)
        self.procs.append(p)
        return p

    def active_profile(self):
        r = subprocess.run(["gdbus", "call", "--address", self.address, "--dest", SERVICE,
                            "--object-path", PATH, "--method",
                            "org.freedesktop.DBus.Properties.Get", SERVICE, "ActiveProfile"],
                           capture_output=True, text=True, timeout=10)
        if r.returncode != 0:
            return None
        return r.stdout.split("'")[1] if "'" in r.stdout else None

    def boosting_program(self):
        self.program = Program(self.profile).wait_ready()
        self.assertTrue(wait_for(lambda: self.active_profile() == "performance"),
                        "the boost did not switch to best performance")
        return self.program

    def test_quitting_puts_the_power_mode_back(self):
        p = self.boosting_program()
        p.proc.send_signal(signal.SIGTERM)
        self.assertEqual(p.wait_exit(10), 0)
        self.assertEqual(self.active_profile(), "balanced")

    def test_a_killed_program_leaves_no_power_change_behind(self):
        p = self.boosting_program()
        p.proc.kill()
        p.wait_exit(10)
        # The hold belonged to the program's connection and ended with it.
        self.assertTrue(wait_for(lambda: self.active_profile() == "balanced", 10))
        # Nothing was recorded for the next start to put back. A kill that comes before the
        # first save leaves no settings file, or one without the field: nothing recorded too.
        saved = {}
        if os.path.exists(self.profile.settings_path):
            with open(self.profile.settings_path) as f:
                saved = json.load(f)
        self.assertEqual(saved.get("powerRestore", ""), "")
        self.assertEqual(saved.get("planRestore", ""), "")


if __name__ == "__main__":
    unittest.main()
