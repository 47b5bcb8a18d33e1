"""LM Studio's model folders read by the program running as a plain user, where folder
permissions really hold: a folder the user may not open is skipped, the walk goes on past it
and into the second root, and nothing in the folders is changed."""
import os
import subprocess
import unittest

from harness import Profile, Program, end_test_run, wait_for

PLAIN_UID = 61234  # a user with no account, as the program's user when the tests run as root


def sparse(path, size):
    """A file of a real size that takes no disk."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.truncate(size)


def tree(root):
    """Every entry below root, links not followed: kind, mode, owner, size and change times."""
    out = {}
    for folder, dirs, files in os.walk(root):
        for name in [folder] + [os.path.join(folder, n) for n in dirs + files]:
            st = os.lstat(name)
            out[os.path.relpath(name, root)] = (st.st_mode, st.st_uid, st.st_size, st.st_mtime_ns,
                                                st.st_ctime_ns)
    return out


class LmStudioAsPlainUserTest(unittest.TestCase):
    def setUp(self):
        self.uid = PLAIN_UID if os.geteuid() == 0 else None
        self.profile = Profile()
        self.program = None
        self.children = []
        home = self.profile.home
        self.first = os.path.join(home, ".lmstudio", "models")
        self.second = os.path.join(home, ".cache", "lm-studio", "models")
        sparse(os.path.join(self.first, "lmstudio-community", "Open-7B-GGUF", "Open-7B-Q4_K_M.gguf"), 4372812000)
        self.locked = os.path.join(self.first, "locked")
        sparse(os.path.join(self.locked, "inner", "Hidden-13B-Q8_0.gguf"), 14 << 30)
        sparse(os.path.join(self.first, "zeta", "Zeta-1B-Q4_0.gguf"), 700 << 20)
        sparse(os.path.join(self.second, "after", "After-3B-Q8_0.gguf"), 3 << 30)
        if self.uid is not None:
            # The whole profile is the plain user's, as a home folder is.
            for folder, dirs, files in os.walk(self.profile.root):
                for n in [folder] + [os.path.join(folder, x) for x in dirs + files]:
                    os.lchown(n, self.uid, self.uid)
        # The user's own folder, closed to everyone, the user too.
        os.chmod(self.locked, 0)

    def tearDown(self):
        os.chmod(self.locked, 0o700)
        end_test_run(self.program, self.children, self.profile)

    def as_user(self, args):
        p = self.profile.spawn(args, uid=self.uid, env=self.profile.env, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
        p.launcher.communicate(timeout=60)
        return p.returncode

    def vram_models(self):
        return {m["name"]: m for m in self.program.state("vram")["vram"]["models"]}

    def test_an_unreadable_folder_is_skipped_and_left_as_it_was(self):
        # The folder really is closed to the program's user (root would read it anyway).
        self.assertNotEqual(self.as_user(["ls", self.locked]), 0, "the locked folder can be read")
        self.assertEqual(self.as_user(["ls", os.path.join(self.first, "zeta")]), 0)
        before = {root: tree(root) for root in (self.first, self.second)}

        self.program = Program(self.profile, uid=self.uid).wait_ready()
        want = {"Open-7B-Q4_K_M", "Zeta-1B-Q4_0", "After-3B-Q8_0"}
        # The first request starts the scan; a later one lists what it found.
        models = wait_for(lambda: (lambda m: m if want <= set(m) else None)(self.vram_models()), timeout=30)
        self.assertTrue(models, self.vram_models())
        self.assertEqual(set(models), want)
        self.assertEqual(models["Open-7B-Q4_K_M"]["detail"].split(" · ")[:3], ["LM Studio", "7B", "Q4_K_M"])
        # Asked again, the list stays the same and the program keeps serving.
        self.assertEqual(set(self.vram_models()), want)
        self.program.stop()
        self.assertEqual({root: tree(root) for root in (self.first, self.second)}, before)
        self.assertEqual(os.stat(self.locked).st_mode & 0o7777, 0)


if __name__ == "__main__":
    unittest.main()
