"""Drives and real speed tests from outside: small ext4 images on loop devices, mounted in
the test's own mount namespace (where the program runs), listed with their labels; a real
test of the 2 GiB one stored under its file system's UUID with nothing left behind, also
when the program is killed half way; the 1 GiB one has too little free space. A vfat drive,
which has no unnamed files, gets a named test file that is gone afterwards, and a test file
left there by an earlier run is removed at the next start."""
import json
import os
import shutil
import signal
import subprocess
import unittest

from harness import Profile, Program, end_test_run, unavailable, wait_for

MIB = 1 << 20
GIB = 1 << 30


def kernel_has(fs):
    with open("/proc/filesystems") as f:
        return any(line.split()[-1] == fs for line in f if line.strip())


def run(args):
    return subprocess.run(args, check=True, stdout=subprocess.PIPE, stderr=subprocess.STDOUT).stdout


class LoopDrives(unittest.TestCase):
    """The program started beside small drives of the test's own."""
    # name, size and file system of each test drive
    DRIVES = ()

    def before_start(self):
        """What a test puts on its drives before the program starts."""

    def setUp(self):
        if any(fs == "vfat" for _, _, fs in self.DRIVES) and not kernel_has("vfat"):
            # A property of the running kernel, not a tool of ours.
            raise unittest.SkipTest("this kernel has no vfat")
        if os.geteuid() != 0:
            unavailable("mounting loop devices needs root")
        if not os.path.exists("/dev/loop-control"):
            unavailable("this machine has no loop devices")
        self.profile = Profile()
        self.program = None
        if not self.profile.namespace.active:
            unavailable("no private namespace to mount the test drives in")
        self.mounts = {}
        for name, size, fs in self.DRIVES:
            image = os.path.join(self.profile.root, f"{name}.img")
            with open(image, "wb") as f:
                f.truncate(size)
            if fs == "vfat":
                if not shutil.which("mkfs.vfat"):
                    end_test_run(None, [], self.profile)
                    unavailable("mkfs.vfat is missing (Debian package dosfstools)")
                run(["mkfs.vfat", "-n", name.upper(), image])
            else:
                run(["mkfs.ext4", "-q", "-m", "0", "-L", name.upper(), image])
            uuid = run(["blkid", "-p", "-s", "UUID", "-o", "value", image]).decode().strip()
            point = os.path.join(self.profile.root, "mnt", name)
            os.makedirs(point)
            # Inside the test's namespace only: the mounts end with it.
            mount = self.profile.spawn(["mount", "-o", "loop", image, point],
                                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            out = mount.stdout.read().decode(errors="replace")
            mount.stdout.close()
            if mount.wait() != 0:
                end_test_run(None, [], self.profile)
                unavailable("loop devices can't be mounted here: " + out)
            self.mounts[name] = (point, uuid)
        self.before_start()
        self.program = Program(self.profile).wait_ready()

    def tearDown(self):
        end_test_run(self.program, [], self.profile)

    def inside(self, args):
        """Runs a command in the test's namespace, where the test drives are mounted."""
        p = self.profile.spawn(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        out = p.stdout.read().decode(errors="replace")
        p.wait()
        p.stdout.close()
        return out

    def entries(self, point):
        return sorted(self.inside(["ls", "-A", point]).split())

    def free_bytes(self, point):
        available, block = self.inside(["stat", "-f", "-c", "%a %S", point]).split()
        return int(available) * int(block)

    def drive(self, letter):
        for d in self.program.state("disk")["disk"]["drives"]:
            if d["letter"] == letter:
                return d
        return None



class DriveSpeedTest(LoopDrives):
    DRIVES = (("big", 2 * GIB, "ext4"), ("small", GIB, "ext4"))

    def test_a_real_test_is_stored_under_the_uuid_and_leaves_nothing(self):
        big, uuid = self.mounts["big"]
        small, _ = self.mounts["small"]
        d = self.drive(big)
        self.assertIsNotNone(d, "the loop drive is listed")
        self.assertEqual((d["label"], d["fs"], d["type"], d["system"]), ("BIG", "ext4", "Fixed", False))
        self.assertGreater(d["freeGB"], 1.5)
        drives = self.program.state("disk")["disk"]["drives"]
        self.assertEqual(drives[0]["letter"], "/")
        before = self.entries(big)
        free_before = self.free_bytes(big)

        self.assertEqual(self.program.action("disk.test", letter=big), {"ok": True, "message": ""})
        self.assertEqual(self.program.action("disk.test", letter=small), {"ok": True, "message": ""})
        done = wait_for(lambda: (self.drive(small) or {}).get("error") and "test" in (self.drive(big) or {}),
                        timeout=600, every=0.5)
        self.assertTrue(done, "both tests ended")
        d = self.drive(big)
        self.assertEqual(d["error"], "")
        self.assertGreater(d["test"]["readMBs"], 0)
        self.assertGreater(d["test"]["writeMBs"], 0)
        self.assertEqual(self.drive(small)["error"], "not enough free space to test")
        self.assertNotIn("test", self.drive(small))

        with open(self.profile.settings_path) as f:
            results = json.load(f)["speedResults"]
        self.assertIn(uuid, results)
        self.assertAlmostEqual(results[uuid]["readMBs"], d["test"]["readMBs"], places=3)
        self.assertEqual(self.entries(big), before)
        self.assertLess(abs(self.free_bytes(big) - free_before), 4 * MIB)

    def test_a_kill_during_the_test_leaves_no_file(self):
        big, uuid = self.mounts["big"]
        before = self.entries(big)
        free_before = self.free_bytes(big)
        self.program.action("disk.test", letter=big)
        # The file fills this drive and no other: its free space shrinks while it runs.
        writing = wait_for(lambda: free_before - self.free_bytes(big) > 64 * MIB
                           and (self.drive(big) or {}).get("testing"), timeout=300, every=0.1)
        self.assertTrue(writing, "the test writes on the drive it measures")
        self.program.proc.send_signal(signal.SIGKILL)
        self.program.wait_exit(30)
        self.assertTrue(wait_for(lambda: abs(self.free_bytes(big) - free_before) < 4 * MIB, timeout=60),
                        "the space comes back once the program is gone")
        self.assertEqual(self.entries(big), before)
        settings = {}
        if os.path.exists(self.profile.settings_path):
            with open(self.profile.settings_path) as f:
                settings = json.load(f)
        self.assertNotIn(uuid, settings.get("speedResults") or {})


class NamedTestFileTest(LoopDrives):
    DRIVES = (("stick", 2 * GIB, "vfat"),)

    def before_start(self):
        point, _ = self.mounts["stick"]
        self.leftover = os.path.join(point, "Quorvane speed test.tmp")
        self.inside(["sh", "-c", 'echo left > "$1"', "sh", self.leftover])
        self.assertIn("Quorvane speed test.tmp", self.entries(point))

    def test_a_leftover_goes_at_start_and_the_named_file_after_the_test(self):
        point, uuid = self.mounts["stick"]
        self.assertTrue(wait_for(lambda: self.entries(point) == [], timeout=60),
                        "the earlier run's test file is removed at start")
        d = self.drive(point)
        self.assertEqual((d["label"], d["fs"]), ("STICK", "vfat"))
        free_before = self.free_bytes(point)
        self.program.action("disk.test", letter=point)
        self.assertTrue(wait_for(lambda: "test" in (self.drive(point) or {}) or self.drive(point)["error"],
                                 timeout=600, every=0.5))
        d = self.drive(point)
        self.assertEqual(d["error"], "")
        with open(self.profile.settings_path) as f:
            self.assertIn(uuid, json.load(f)["speedResults"])
        self.assertEqual(self.entries(point), [])
        self.assertLess(abs(self.free_bytes(point) - free_before), 4 * MIB)


if __name__ == "__main__":
    unittest.main()
