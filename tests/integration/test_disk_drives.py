"""Drives and real speed tests from outside: small ext4 images on loop devices, mounted in
the test's own mount namespace (where the program runs), listed with their labels; a real
test of the 2 GiB one stored under its file system's UUID with nothing left behind, also
when the program is killed half way; the 1 GiB one has too little free space."""
import json
import os
import signal
import subprocess
import unittest

from harness import Profile, Program, end_test_run, unavailable, wait_for

MIB = 1 << 20
GIB = 1 << 30


def run(args):
    return subprocess.run(args, check=True, stdout=subprocess.PIPE, stderr=subprocess.STDOUT).stdout


class DriveSpeedTest(unittest.TestCase):
    def setUp(self):
        if os.geteuid() != 0:
            unavailable("mounting loop devices needs root")
        if not os.path.exists("/dev/loop-control"):
            unavailable("this machine has no loop devices")
        self.profile = Profile()
        self.program = None
        if not self.profile.namespace.active:
            unavailable("no private namespace to mount the test drives in")
        self.mounts = {}
        for name, size in (("big", 2 * GIB), ("small", GIB)):
            image = os.path.join(self.profile.root, f"{name}.img")
            with open(image, "wb") as f:
                f.truncate(size)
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


if __name__ == "__main__":
    unittest.main()
