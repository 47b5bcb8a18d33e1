"""The watch over the system's start-up on real processes: the program and its children run
in a time namespace where the system started moments ago, and their scheduling is read from
the kernel."""
import json
import os
import shutil
import signal
import subprocess
import time
import unittest

import procinfo
from harness import Profile, Program, cgroup2_root, end_test_run, unavailable, wait_for

# An unprivileged user with no account: the desktop user of a root copy, or the user a
# plain copy runs as.
UNPRIVILEGED = 61234
KNOWN = "qvstartapp"  # busy in two earlier start-ups: calmed from the start
BURNER = "qvburnapp"  # measured while it burns one core
SERVICE = "qvsvcapp"  # busy, but a system service's


def clock_ticks(pid):
    """utime + stime of a process, in clock ticks."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


class ServiceCgroup:
    """system.slice/qvtest.service on the unified tree, made for the test and removed after it
    (its parent too when the test made that)."""

    def __init__(self):
        self.path = None
        self.made = []
        root = cgroup2_root()
        if root is None:
            unavailable("no cgroup2 mount")
        slice_dir = os.path.join(root, "system.slice")
        service = os.path.join(slice_dir, "qvtest.service")
        try:
            for d in (slice_dir, service):
                if not os.path.isdir(d):
                    os.mkdir(d)
                    self.made.append(d)
        except OSError as e:
            self.remove()
            unavailable(f"the cgroup tree is not writable here: {e}")
        self.path = service

    def add(self, pid):
        with open(os.path.join(self.path, "cgroup.procs"), "w") as f:
            f.write(str(pid))

    def remove(self):
        for d in reversed(self.made):
            # Its processes have ended by now; the kernel takes a moment to let go of them.
            wait_for(lambda: self._rmdir(d), 10)
        self.made = []

    @staticmethod
    def _rmdir(d):
        try:
            os.rmdir(d)
            return True
        except FileNotFoundError:
            return True
        except OSError:
            return False


class RestartFixture(unittest.TestCase):
    as_root = True  # the program runs as root for the desktop user; else as that user
    boot_seconds = 20

    def setUp(self):
        if os.geteuid() != 0:
            unavailable("needs root to make a time namespace and start processes as another user")
        self.profile = Profile(boot_seconds=self.boot_seconds)
        self.children = []
        self.program = None
        self.cgroup = None
        if not self.profile.namespace.active:
            unavailable("no private namespaces here")
        self.bin = os.path.join(self.profile.root, "bin")
        os.makedirs(self.bin)
        for name in (KNOWN, BURNER, SERVICE):
            shutil.copy2(shutil.which("yes"), os.path.join(self.bin, name))
        os.makedirs(os.path.dirname(self.profile.settings_path), exist_ok=True)
        with open(self.profile.settings_path, "w") as f:
            json.dump({"autopilot": False,
                       "startupApps": {KNOWN: {"name": KNOWN, "seen": 2, "cpuSec": 100}}}, f)
        os.chmod(self.profile.root, 0o755)
        os.chmod(self.bin, 0o755)
        if self.as_root:
            self.profile.env["SUDO_UID"] = str(UNPRIVILEGED)
        else:
            for root, dirs, files in os.walk(self.profile.root):
                for n in dirs + files:
                    os.chown(os.path.join(root, n), UNPRIVILEGED, UNPRIVILEGED)
            os.chown(self.profile.root, UNPRIVILEGED, UNPRIVILEGED)

    def tearDown(self):
        end_test_run(self.program, self.children, self.profile)
        if self.cgroup:
            self.cgroup.remove()

    def spawn(self, name, uid=UNPRIVILEGED):
        p = self.profile.spawn([os.path.join(self.bin, name)], uid=uid, stdout=subprocess.DEVNULL)
        self.children.append(p)
        # Running as itself, not still as the launcher before its exec: a test may stop it
        # right away, and the program names an app by what it first sees.
        def named():
            try:
                with open(f"/proc/{p.pid}/comm") as f:
                    return f.read().strip() == name[:15]
            except OSError:
                return False
        self.assertTrue(wait_for(named, timeout=20), name)
        return p

    def start_program(self):
        uid = None if self.as_root else UNPRIVILEGED
        self.program = Program(self.profile, uid=uid).wait_ready()
        return self.program

    def restarts(self):
        return self.program.state("boost")["boost"]["autopilot"]["restarts"]

    def settings(self):
        with open(self.profile.settings_path) as f:
            return json.load(f)

    def calmed(self, pid):
        """Below normal with efficiency on; without privilege only by the means that can be
        undone (a nice value raised could not be lowered again)."""
        s = procinfo.scheduling(pid)
        return (s["nice"] == (5 if self.as_root else 0) and s["policy"] == os.SCHED_BATCH
                and s["io"][0] == procinfo.IOPRIO_CLASS_IDLE)

    @staticmethod
    def stopped(pid):
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "T"

    def assert_ordinary(self, pid, what):
        s = procinfo.scheduling(pid)
        self.assertEqual(s["nice"], 0, what)
        self.assertEqual(s["policy"], os.SCHED_OTHER, what)
        self.assertEqual(s["io"][0], procinfo.IOPRIO_CLASS_NONE, what)


class FreshStartMixin:
    """The system started 20 s before the program: the watch runs and calms."""

    def test_calmed_while_watching_and_given_back_at_quit(self):
        known = self.spawn(KNOWN)
        self.start_program()
        self.assertTrue(wait_for(lambda: self.calmed(known.pid), 20), "the start-up app was not calmed")
        r = self.restarts()
        self.assertTrue(r["watching"])
        self.assertEqual(r["calmingNow"], [KNOWN])
        self.assertEqual(r["calms"], [KNOWN])
        activity = self.program.state("boost")["boost"]["autopilot"]["activity"]
        self.assertTrue(any("just started – calming 1 startup app" in a["text"] for a in activity))
        # Quit (as a quit signal asks) gives it back.
        self.program.proc.send_signal(signal.SIGTERM)
        self.assertIsNotNone(self.program.wait_exit(15), "the program did not end")
        self.assert_ordinary(known.pid, "after quit")
        self.assertFalse(os.path.exists(os.path.join(self.profile.runtime, "quorvane", "changes")))

    def test_a_kill_is_undone_at_the_next_start_which_watches_no_more(self):
        known = self.spawn(KNOWN)
        self.start_program()
        self.assertTrue(wait_for(lambda: self.calmed(known.pid), 20), "the start-up app was not calmed")
        journal = os.path.join(self.profile.runtime, "quorvane", "changes")
        self.assertTrue(os.path.exists(journal), "no record of the change was kept")
        self.program.proc.send_signal(signal.SIGKILL)
        self.program.wait_exit(10)
        self.program.stop()
        self.assertTrue(self.calmed(known.pid), "nothing put it back before the next start")
        # The killed copy's address must not be taken for the next one's.
        os.remove(self.profile.url_path)
        self.start_program()
        self.assert_ordinary(known.pid, "after the next start")
        # The same start-up: no second watch, so it stays as it is.
        self.assertNotIn("watching", self.restarts())
        self.assertEqual(self.restarts()["count"], 0)
        seen = lambda: any(c["key"] == KNOWN for c in self.program.state("boost")["boost"]["choices"])
        self.assertTrue(wait_for(seen, 20), "the program never saw the start-up app")
        self.assert_ordinary(known.pid, "a while after the next start")


class LateStartMixin:
    """The system started 661 s before the program: no watch."""

    def test_no_watch_eleven_minutes_after_the_start(self):
        known = self.spawn(KNOWN)
        self.start_program()
        seen = lambda: any(c["key"] == KNOWN for c in self.program.state("boost")["boost"]["choices"])
        self.assertTrue(wait_for(seen, 20), "the program never saw the start-up app")
        r = self.restarts()
        self.assertNotIn("watching", r)
        self.assertEqual(r["calms"], [KNOWN])
        self.assert_ordinary(known.pid, "no watch")
        self.assertEqual(self.settings().get("lastBoot", 0), 0)


class WholeWatchMixin:
    """The system started 640 s before the program: the watch ends within 80 s, ready or
    not, whatever else the machine does."""

    def test_measures_calms_and_gives_back_at_the_end(self):
        known = self.spawn(KNOWN)
        burner = self.spawn(BURNER)
        burner.send_signal(signal.SIGSTOP)
        in_service = []
        if self.as_root:
            self.cgroup = ServiceCgroup()
            for name in (SERVICE, KNOWN):
                p = self.spawn(name)
                self.cgroup.add(p.pid)
                in_service.append(p)
        self.start_program()
        self.assertTrue(wait_for(lambda: self.calmed(known.pid), 20), "the start-up app was not calmed")
        for p in in_service:
            self.assert_ordinary(p.pid, "a system service's process")

        # Until it has used enough processor time to count as busy on this machine, with a
        # margin, however little of a core a busy machine leaves it (at least 10 s).
        cores = os.cpu_count()
        hz = os.sysconf("SC_CLK_TCK")
        enough = 60 * 1.6 * cores / 100 * hz
        before = clock_ticks(burner.pid)
        started = time.monotonic()
        burner.send_signal(signal.SIGCONT)
        self.assertTrue(wait_for(lambda: clock_ticks(burner.pid) - before >= enough
                                 and time.monotonic() - started >= 10, 60),
                        "the busy app never got enough processor time")
        burner.send_signal(signal.SIGSTOP)
        self.assertTrue(wait_for(lambda: self.stopped(burner.pid), 10))
        used = clock_ticks(burner.pid) - before
        # Ended while stopped; its launcher, stopped with it, goes on again.
        burner.kill()
        burner.send_signal(signal.SIGCONT)
        expected = used / hz * 100 / cores

        self.assertTrue(wait_for(lambda: "watching" not in self.restarts(), 120),
                        "the watch did not end 12 minutes after the start")
        self.assert_ordinary(known.pid, "after the watch")
        s = self.settings()
        self.assertEqual(s["restartCount"], 1)
        self.assertEqual(len(s["restarts"]), 1)
        self.assertEqual(s["restarts"][0]["calmed"], [KNOWN])
        apps = s["startupApps"]
        self.assertIn(BURNER, apps, s)
        self.assertAlmostEqual(apps[BURNER]["cpuSec"], expected, delta=expected * 0.05)
        self.assertEqual(apps[BURNER]["seen"], 1)
        self.assertNotIn(SERVICE, apps, "a system service was counted")
        r = self.restarts()
        self.assertEqual(r["count"], 1)
        self.assertEqual(r["last"]["calmed"], [KNOWN])


class RootFreshTest(FreshStartMixin, RestartFixture):
    pass


class UserFreshTest(FreshStartMixin, RestartFixture):
    as_root = False


class RootLateTest(LateStartMixin, RestartFixture):
    boot_seconds = 661


class RootWholeTest(WholeWatchMixin, RestartFixture):
    boot_seconds = 640


class UserWholeTest(WholeWatchMixin, RestartFixture):
    as_root = False
    boot_seconds = 640


if __name__ == "__main__":
    unittest.main()
