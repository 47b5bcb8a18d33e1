"""The space map from outside: a real folder tree scanned through disk.scan, read back from
the disk section and /api/diskmap, and checked against the file system itself."""
import json
import os
import unittest
import urllib.parse

from harness import Profile, Program, end_test_run, wait_for

MIB = 1 << 20


def expected_totals(top):
    """Files and allocated bytes under top as du counts them: regular files on top's file
    system, links not followed, each hard-linked file once."""
    dev = os.lstat(top).st_dev
    seen, files, size = set(), 0, 0
    for folder, dirs, names in os.walk(top):
        dirs[:] = [d for d in dirs if os.lstat(os.path.join(folder, d)).st_dev == dev]
        for n in names:
            st = os.lstat(os.path.join(folder, n))
            if not os.path.stat.S_ISREG(st.st_mode):
                continue
            if st.st_nlink > 1:
                if st.st_ino in seen:
                    continue
                seen.add(st.st_ino)
            files += 1
            size += st.st_blocks * 512
    return files, size


class DiskMapTest(unittest.TestCase):
    def setUp(self):
        self.profile = Profile()
        self.program = None
        self.tree = os.path.join(self.profile.root, "tree")
        os.makedirs(os.path.join(self.tree, "docs", "deep", "deeper"))
        os.makedirs(os.path.join(self.tree, "many"))
        with open(os.path.join(self.tree, "docs", "a.txt"), "w") as f:
            f.write("a" * 5000)
        with open(os.path.join(self.tree, "docs", "deep", "deeper", "b.txt"), "w") as f:
            f.write("b" * 70000)
        os.link(os.path.join(self.tree, "docs", "a.txt"), os.path.join(self.tree, "docs", "again.txt"))
        os.symlink("/usr", os.path.join(self.tree, "usr-link"))
        os.mkfifo(os.path.join(self.tree, "pipe"))
        for i in range(45):
            with open(os.path.join(self.tree, "many", f"f{i:02}"), "w") as f:
                f.write("x" * (4096 * (i + 1)))
        # Allocated, not only long: the biggest-files list counts what a removal frees.
        fd = os.open(os.path.join(self.tree, "big.iso"), os.O_CREAT | os.O_WRONLY, 0o600)
        os.posix_fallocate(fd, 0, 120 * MIB)
        os.close(fd)
        fd = os.open(os.path.join(self.tree, "sparse.img"), os.O_CREAT | os.O_WRONLY, 0o600)
        os.truncate(fd, 2048 * MIB)
        os.close(fd)

    def tearDown(self):
        end_test_run(self.program, [], self.profile)

    def diskmap(self, path=None):
        query = "" if path is None else "?path=" + urllib.parse.quote(path)
        status, _, body = self.program.api("/api/diskmap" + query)
        self.assertEqual(status, 200)
        return json.loads(body)

    def scan(self, path):
        reply = self.program.action("disk.scan", path=path)
        self.assertEqual(reply, {"ok": True, "message": ""})
        done = wait_for(lambda: (lambda s: s if s["hasMap"] and not s["scanning"] else None)(
            self.program.state("disk")["disk"]["scan"]), timeout=60)
        self.assertTrue(done, "the scan never finished")
        return done

    def test_a_scan_matches_the_file_system_and_is_read_two_levels_at_a_time(self):
        self.program = Program(self.profile).wait_ready()
        self.assertIsNone(self.diskmap(), "no map before the first scan")
        scan = self.scan(self.tree)
        files, size = expected_totals(self.tree)
        self.assertEqual(files, 49)  # a.txt (linked twice, once), b.txt, 45 in many, big.iso, sparse.img
        self.assertEqual((scan["files"], scan["bytes"]), (files, size))
        self.assertEqual(scan["root"], self.tree)
        self.assertEqual(scan["denied"], 0)

        root = self.diskmap()
        self.assertEqual(root, self.diskmap(self.tree))
        self.assertEqual(root["name"], "tree")
        self.assertEqual(root["path"], self.tree)
        self.assertEqual(root["size"], size)
        names = [c["name"] for c in root["children"]]
        self.assertEqual(names[0], "big.iso")
        self.assertNotIn("usr-link", names)
        self.assertNotIn("pipe", names)
        self.assertLess(root["children"][names.index("sparse.img")]["size"], MIB)
        many = root["children"][names.index("many")]
        self.assertEqual(len(many["children"]), 41)
        lump = many["children"][-1]
        self.assertEqual((lump["name"], lump.get("other"), lump["path"]),
                         ("Smaller items", True, os.path.join(self.tree, "many")))
        self.assertEqual(lump["files"], 5)
        # Grandchildren come without children of their own; the next level is asked for.
        docs = root["children"][names.index("docs")]
        deep = next(c for c in docs["children"] if c["name"] == "deep")
        self.assertNotIn("children", deep)
        deep = self.diskmap(os.path.join(self.tree, "docs", "deep"))
        self.assertEqual(deep["children"][0]["name"], "deeper")
        self.assertEqual(deep["children"][0]["children"][0]["path"],
                         os.path.join(self.tree, "docs", "deep", "deeper", "b.txt"))
        self.assertIsNone(self.diskmap(os.path.join(self.tree, "DOCS")), "Linux names are exact")
        self.assertIsNone(self.diskmap(os.path.join(self.tree, "big.iso")), "a file is no folder")

        largest = self.program.state("disk")["disk"]["largest"]
        self.assertEqual([(f["name"], f["path"]) for f in largest],
                         [("big.iso", os.path.join(self.tree, "big.iso"))])
        os.unlink(os.path.join(self.tree, "big.iso"))
        self.assertEqual(self.program.state("disk")["disk"]["largest"], [],
                         "a file gone from the disk leaves the list")

    def test_a_path_that_is_not_there_is_refused_and_proc_is_walked(self):
        self.program = Program(self.profile).wait_ready()
        for bad in (os.path.join(self.tree, "missing"), "a\u0000b"):
            self.assertEqual(self.program.action("disk.scan", path=bad),
                             {"ok": False, "message": "That drive isn't available."})
        self.assertFalse(self.program.state("disk")["disk"]["scan"]["scanning"])
        scan = self.scan("/proc")
        self.assertEqual(scan["root"], "/proc")
        self.assertEqual(self.diskmap()["path"], "/proc")
        self.assertEqual(self.program.action("disk.stop"), {"ok": True, "message": ""})


if __name__ == "__main__":
    unittest.main()
