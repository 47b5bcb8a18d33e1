"""Clean-up from outside: the pile moved to the real Trash (checked with trash-cli's own
trash-list and trash-put), a drive of its own in the test's mount namespace, the
temporary-files clean, old installers, and emptying, as root and as a plain user."""
import os
import shutil
import subprocess
import time
import unittest

from harness import Profile, Program, end_test_run, unavailable, wait_for

NOBODY = 65534
DAY = 86400


class CleanTest(unittest.TestCase):
    uid = None  # the program's user; None: as the test runs (root here)

    def setUp(self):
        if not shutil.which("trash-list") or not shutil.which("trash-put"):
            unavailable("trash-cli is not installed")
        if self.uid is not None and os.geteuid() != 0:
            raise unittest.SkipTest("runs as another user only when the test runs as root")
        self.profile = Profile()
        self.program = None
        self.children = []
        self.me = self.uid if self.uid is not None else os.geteuid()
        self.data = os.path.join(self.profile.root, "data")
        self.tmp = os.path.join(self.profile.root, "tmp")
        self.profile.env["TMPDIR"] = self.tmp
        os.makedirs(os.path.join(self.data, "folder", "deep"))
        os.makedirs(self.tmp)

    def tearDown(self):
        end_test_run(self.program, self.children, self.profile)

    def own(self):
        """Hands the whole profile to the program's user."""
        if self.uid is None:
            return
        for folder, dirs, names in os.walk(self.profile.root):
            for n in [folder] + [os.path.join(folder, x) for x in dirs + names]:
                os.lchown(n, self.uid, self.uid)

    def run_inside(self, args, check=True):
        """Runs args in the test's namespace as the program's user, with its environment."""
        p = self.profile.spawn(args, uid=self.uid, env=self.profile.env, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
        out, err = p.launcher.communicate(timeout=60)
        if check:
            self.assertEqual(p.returncode, 0, f"{args}: {err!r}")
        return out.decode("utf-8", "surrogateescape")

    def write(self, path, size=4096, age_days=0):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(b"q" * size)
        if age_days:
            t = time.time() - age_days * DAY
            os.utime(path, (t, t))

    def start(self):
        self.own()
        self.program = Program(self.profile, uid=self.uid).wait_ready()

    def disk(self):
        return self.program.state("disk")["disk"]

    def trash_listing(self):
        """trash-list's lines as (path, date) pairs; trash-list writes "date time path"."""
        lines = self.run_inside(["trash-list"]).splitlines()
        return {line.split(" ", 2)[2] for line in lines if line.count(" ") >= 2}

    def test_the_pile_goes_to_the_trash_where_trash_cli_finds_it(self):
        big = os.path.join(self.data, "big.bin")
        self.write(big, 3 << 20)
        self.write(os.path.join(self.data, "folder", "deep", "f"))
        odd = os.path.join(self.data, "two words caf\u00e9")
        self.write(odd)
        other = os.path.join(self.data, "by-trash-put")
        self.write(other)
        os.symlink("/etc", os.path.join(self.data, "etc-link"))
        # A drive of its own, seen only in the test's namespace.
        drive = os.path.join(self.profile.root, "drive")
        os.makedirs(drive)
        self.own()
        self.root_mount(drive)
        on_drive = os.path.join(drive, "on-drive.bin")
        self.run_inside(["sh", "-c", f"head -c 8192 /dev/zero > '{on_drive}'"])
        self.run_inside(["trash-put", other])
        self.start()

        refused = "Linux needs this, so it can't be removed from here."
        for bad in ["/usr/bin", "/", self.profile.home, os.path.join(self.data, "etc-link", "passwd"),
                    self.data + "/folder/../big.bin", self.data + "/a\x00b", self.data + "/new\nline",
                    "relative/path", "/" + "a" * 5000]:
            self.assertEqual(self.program.action("collector.add", path=bad, size=1),
                             {"ok": False, "message": refused}, repr(bad))
        sizes = {big: 3 << 20, os.path.join(self.data, "folder"): 1 << 30, odd: 5,
                 on_drive: float("inf")}
        for path, size in sizes.items():
            body = {"path": path, "size": size if size != float("inf") else 1e300}
            self.assertEqual(self.program.action("collector.add", **body), {"ok": True, "message": ""})
        disk = self.disk()
        self.assertEqual([c["path"] for c in disk["collector"]], list(sizes))
        self.assertEqual(disk["collector"][3]["size"], 0, "a size past 2^63-1 counts as 0")
        self.assertEqual(disk["collectorTotal"], (3 << 20) + (1 << 30) + 5)

        self.assertEqual(self.program.action("collector.trash"),
                         {"ok": True, "message": "Moved 4 items (1.0 GB) to the Trash."})
        for path in sizes:
            self.assertFalse(os.path.lexists(path), path)
        self.assertEqual(self.disk()["collector"], [])
        listed = self.trash_listing()
        for path in list(sizes) + [other]:
            self.assertIn(path, listed)
        on_drive_trash = os.path.join(drive, f".Trash-{self.me}", "files", "on-drive.bin")
        self.assertEqual(self.run_inside(["stat", "-c", "%s", on_drive_trash]).strip(), "8192")
        self.assertEqual(self.run_inside(["sh", "-c", f"test -e '{on_drive}' || echo gone"]).strip(),
                         "gone")

        # The figures cover every trash: ours and trash-put's, on both drives.
        figures = wait_for(lambda: (lambda c: c if c["recycleItems"] >= 5 else None)(
            self.disk()["cleanup"]), timeout=60)
        self.assertTrue(figures, "the figures never counted the trash")
        if self.uid is not None:
            self.assertEqual(figures["recycleItems"], 5)
            self.assertGreaterEqual(figures["recycleBytes"], (3 << 20) + 4 * 4096)

    def root_mount(self, drive):
        """Mounts the test's drive as root in the namespace, for a program run as another user."""
        p = self.profile.spawn(["mount", "-t", "tmpfs", "-o", "size=16m,mode=1777", "tmpfs", drive],
                               stdin=subprocess.DEVNULL)
        self.assertEqual(p.wait(), 0)

    def test_old_temporary_files_go_young_and_open_ones_stay(self):
        for name, age in [("old1", 2), ("deep/er/old2", 30), ("young", 0), ("held", 5),
                          ("systemd-private-x/old", 5)]:
            self.write(os.path.join(self.tmp, name), 4096, age)
        os.makedirs(os.path.join(self.tmp, "empty", "inner"))
        self.own()
        holder = self.profile.spawn(["tail", "-f", os.path.join(self.tmp, "held")], uid=self.uid,
                                    stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        self.children.append(holder)
        self.assertTrue(wait_for(lambda: any(
            os.path.realpath(os.path.join(f"/proc/{holder.pid}/fd", fd)).endswith("/held")
            for fd in os.listdir(f"/proc/{holder.pid}/fd"))), "the holder never opened the file")
        self.start()
        figures = wait_for(lambda: (lambda c: c if c["tempFiles"] else None)(self.disk()["cleanup"]))
        self.assertEqual(figures["tempFiles"], 3)  # old1, old2, held; not another service's
        self.assertEqual(self.program.action("disk.cleanTemp"),
                         {"ok": True, "message": "Removed 2 old temporary files (0.0 GB)."})
        left = sorted(os.path.relpath(os.path.join(d, n), self.tmp)
                      for d, _, names in os.walk(self.tmp) for n in names)
        self.assertEqual(left, ["held", "systemd-private-x/old", "young"])
        self.assertFalse(os.path.exists(os.path.join(self.tmp, "empty")))
        self.assertFalse(os.path.exists(os.path.join(self.tmp, "deep")))

    def test_old_installers_from_the_named_downloads_folder(self):
        fetched = os.path.join(self.profile.home, "Fetched")
        cfg = self.profile.env["XDG_CONFIG_HOME"]
        os.makedirs(cfg, exist_ok=True)
        with open(os.path.join(cfg, "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/Fetched"\n')
        self.write(os.path.join(fetched, "setup.ZIP"), 4096, 31)
        self.write(os.path.join(fetched, "new.msix"), 4096, 29)
        self.write(os.path.join(fetched, "sub", "old.exe"), 4096, 90)
        self.start()
        self.assertEqual(self.program.action("disk.trashInstallers"),
                         {"ok": True, "message": "Moved 1 old installer to the Trash."})
        self.assertIn(os.path.join(fetched, "setup.ZIP"), self.trash_listing())
        self.assertTrue(os.path.exists(os.path.join(fetched, "new.msix")))
        self.assertTrue(os.path.exists(os.path.join(fetched, "sub", "old.exe")))
        self.assertEqual(self.program.action("disk.trashInstallers"),
                         {"ok": True, "message": "Moved 0 old installers to the Trash."})


class CleanAsPlainUserTest(CleanTest):
    """As a user with no trash anywhere on this machine, so emptying touches only the test's."""
    uid = NOBODY

    def test_emptying_removes_links_not_their_targets(self):
        keep = os.path.join(self.profile.root, "keep")
        self.write(os.path.join(keep, "precious"))
        self.write(os.path.join(self.data, "folder", "deep", "f"))
        os.symlink(os.path.join(keep, "precious"), os.path.join(self.data, "folder", "link"))
        os.symlink(keep, os.path.join(self.data, "folder", "deep", "dirlink"))
        os.chmod(os.path.join(self.data, "folder", "deep"), 0o755)
        self.start()
        self.assertTrue(self.program.action("collector.add", path=os.path.join(self.data, "folder"),
                                            size=1)["ok"])
        self.assertTrue(self.program.action("collector.trash")["ok"])
        self.assertEqual(self.program.action("disk.emptyRecycle"),
                         {"ok": True, "message": "Trash emptied."})
        self.assertTrue(os.path.exists(os.path.join(keep, "precious")))
        self.assertEqual(self.trash_listing(), set())
        trash = os.path.join(self.profile.home, ".local", "share", "Trash")
        self.assertEqual(os.listdir(os.path.join(trash, "files")), [])


if __name__ == "__main__":
    unittest.main()
