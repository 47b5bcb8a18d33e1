"""Boosting real processes: checked from outside through the kernel's own figures."""
import json
import os
import shutil
import signal
import subprocess
import unittest

import procinfo
from harness import BUSY_COPIES, Profile, Program, end_test_run, unavailable, wait_for

# An unprivileged user with no account: not a system account, so its processes
# count as a user session of their own.
UNPRIVILEGED = 61234


class BoostFixture(unittest.TestCase):
    """A profile, copies of small programs under names of their own, and the program."""
    uid = None  # None: run as whoever runs the tests
    app_uid = None  # the apps' user when not the program's (the desktop user of a root copy)

    def setUp(self):
        if self.uid is not None and os.geteuid() != 0:
            unavailable("needs root to start processes as another user")
        self.profile = Profile()
        self.bin = os.path.join(self.profile.root, "bin")
        os.makedirs(self.bin)
        # Names of their own, so each copy groups as an application of its own.
        self.programs = {
            "qvtargetapp": shutil.which("yes"),
            "qvbackapp": shutil.which("yes"),
            "dropbox": shutil.which("sleep"),  # a known background helper
            "qvquietapp": shutil.which("sleep"),
        }
        for name, source in self.programs.items():
            shutil.copy2(source, os.path.join(self.bin, name))
        # Other busy programs may run on the machine: a strong preference the user has
        # shown for ours makes it the target among them.
        self.profile.write_settings({"learned": {"qvtargetapp": {"name": "Qvtargetapp", "picked": 10}}})
        if self.uid is not None:
            for root, dirs, files in os.walk(self.profile.root):
                for n in dirs + files:
                    os.chown(os.path.join(root, n), self.uid, self.uid)
            os.chown(self.profile.root, self.uid, self.uid)
        if self.app_uid is not None:
            # The desktop user runs the copies; the program learns who that is as sudo
            # tells it.
            os.chmod(self.profile.root, 0o755)
            os.chmod(self.bin, 0o755)
            self.profile.env["SUDO_UID"] = str(self.app_uid)
        self.children = []
        self.program = None

    def tearDown(self):
        end_test_run(self.program, self.children, self.profile)

    def spawn(self, name, count=1):
        args = {"qvtargetapp": [], "qvbackapp": [], "dropbox": ["600"], "qvquietapp": ["600"]}[name]
        uid = self.app_uid if self.app_uid is not None else self.uid
        procs = [self.profile.spawn([os.path.join(self.bin, name), *args], uid=uid,
                                    stdout=subprocess.DEVNULL) for _ in range(count)]
        self.children += procs
        return procs

    def start_program(self):
        self.program = Program(self.profile, uid=self.uid).wait_ready()
        return self.program

    def assert_untouched(self, proc, what):
        s = procinfo.scheduling(proc.pid)
        self.assertEqual(s["nice"], 0, what)
        self.assertEqual(s["policy"], os.SCHED_OTHER, what)
        self.assertEqual(s["io"][0], procinfo.IOPRIO_CLASS_NONE, what)

    def kill_and_start_again(self):
        """Kills the program (nothing of it runs to put things back), turns Autopilot off so
        that no new boost starts, and starts it again."""
        journal = os.path.join(self.profile.runtime, "quorvane", "changes")
        self.assertTrue(os.path.exists(journal), "no record of the changes was kept")
        self.program.proc.send_signal(signal.SIGKILL)
        self.program.wait_exit(10)
        self.program.stop()
        with open(self.profile.settings_path) as f:
            settings = json.load(f)
        settings["autopilot"] = False
        with open(self.profile.settings_path, "w") as f:
            json.dump(settings, f)
        if self.uid is not None:
            os.chown(self.profile.settings_path, self.uid, self.uid)
        self.start_program()
        self.assertFalse(os.path.exists(journal), "the record was not cleared")


class BoostAsRootTest(BoostFixture):
    """Run as root for a desktop user: the user's apps count, the system's never do."""
    app_uid = UNPRIVILEGED

    def setUp(self):
        super().setUp()
        if os.geteuid() != 0:
            unavailable("raising a priority needs root here")

    def boost_running(self):
        """The busy app is raised, the background app held back and the helper calmed."""
        target = self.spawn("qvtargetapp", BUSY_COPIES)
        quiet = self.spawn("qvquietapp")[0]
        # Busy, but root's: a system account's process is never held back.
        system = self.profile.spawn([os.path.join(self.bin, "qvbackapp")], stdout=subprocess.DEVNULL)
        self.children.append(system)
        self.start_program()
        # Autopilot: busy for 5 s, then the boost starts.
        self.assertTrue(wait_for(lambda: all(procinfo.nice(p.pid) == -5 for p in target)),
                        "the busy app was not raised")
        for p in target:
            s = procinfo.scheduling(p.pid)
            self.assertEqual(s["nice"], -5)
            # What the target starts begins with ordinary values again.
            self.assertEqual(s["policy"], os.SCHED_OTHER | os.SCHED_RESET_ON_FORK)
            self.assertEqual(s["io"], (procinfo.IOPRIO_CLASS_BE, 0))
        back = self.spawn("qvbackapp")[0]
        helper = self.spawn("dropbox")[0]
        self.assertTrue(wait_for(lambda: procinfo.nice(back.pid) == 5, 10),
                        "the busy background app was not held back")
        s = procinfo.scheduling(back.pid)
        self.assertEqual(s["policy"], os.SCHED_BATCH)
        self.assertEqual(s["io"][0], procinfo.IOPRIO_CLASS_IDLE)
        self.assertTrue(wait_for(lambda: procinfo.nice(helper.pid) == 19, 10),
                        "the helper was not calmed")
        self.assertEqual(procinfo.policy(helper.pid), os.SCHED_BATCH)
        # An idle app that is neither target nor helper is left alone, though the program
        # has seen it: it ran before the helper just found, and it is offered as a choice
        # (alone with the test's processes, every app is among the choices).
        if self.profile.namespace.active:
            offered = lambda: any(c["key"] == "qvquietapp"
                                  for c in self.program.state()["boost"].get("choices", []))
            self.assertTrue(wait_for(offered, 10), "the program never saw the idle app")
        self.assert_untouched(quiet, "idle app")
        self.assert_untouched(system, "busy process of a system account")
        return target, back, helper

    def test_boost_ends_when_the_app_closes_and_everything_is_restored(self):
        target, back, helper = self.boost_running()
        for p in target:
            p.kill()
            p.wait()
        # Gone for more than 3 s: the boost ends and every change is undone.
        self.assertTrue(wait_for(lambda: procinfo.nice(back.pid) == 0, 10),
                        "the background app was not restored")
        self.assert_untouched(back, "background app after the boost")
        self.assert_untouched(helper, "helper after the boost")

    def test_quitting_restores_everything(self):
        target, back, helper = self.boost_running()
        self.program.proc.send_signal(signal.SIGTERM)
        self.assertEqual(self.program.wait_exit(10), 0)
        for p in target + [back, helper]:
            self.assert_untouched(p, f"pid {p.pid} after quitting")

    def test_a_kill_during_the_boost_is_undone_at_the_next_start(self):
        target, back, helper = self.boost_running()
        self.kill_and_start_again()
        for p in target + [back, helper]:
            self.assert_untouched(p, f"pid {p.pid} after the next start")


class BoostAsUserTest(BoostFixture):
    """Without privilege the program may only make changes it can undo."""
    uid = UNPRIVILEGED

    def test_only_reversible_changes_and_all_undone(self):
        target = self.spawn("qvtargetapp", BUSY_COPIES)
        self.start_program()
        # The target can't be raised without privilege; the boost still starts and
        # holds back busy background apps by the reversible means alone.
        self.assertTrue(wait_for(lambda: self.program.state()["boost"]["active"], 30),
                        "the boost did not start")
        back = self.spawn("qvbackapp")[0]
        self.assertTrue(wait_for(lambda: procinfo.policy(back.pid) == os.SCHED_BATCH, 12),
                        "the background app was not held back")
        self.assertEqual(procinfo.nice(back.pid), 0, "nice raised though it could not be undone")
        self.assertEqual(procinfo.ioprio(back.pid)[0], procinfo.IOPRIO_CLASS_IDLE)
        for p in target:
            self.assertEqual(procinfo.nice(p.pid), 0)
        self.program.proc.send_signal(signal.SIGTERM)
        self.assertEqual(self.program.wait_exit(10), 0)
        self.assert_untouched(back, "background app after quitting")

    def test_a_kill_during_the_boost_is_undone_at_the_next_start(self):
        self.spawn("qvtargetapp", BUSY_COPIES)
        self.start_program()
        self.assertTrue(wait_for(lambda: self.program.state()["boost"]["active"], 30),
                        "the boost did not start")
        back = self.spawn("qvbackapp")[0]
        self.assertTrue(wait_for(lambda: procinfo.policy(back.pid) == os.SCHED_BATCH, 12),
                        "the background app was not held back")
        self.kill_and_start_again()
        self.assert_untouched(back, "background app after the next start")


if __name__ == "__main__":
    unittest.main()
