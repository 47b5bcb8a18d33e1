"""Start-up, single instance, ports and quitting, with the real program."""
import json
import os
import shutil
import signal
import socket
import stat
import time
import unittest

from harness import BIN, VERSION, Profile, Program, port_free


class StartupTest(unittest.TestCase):
    def setUp(self):
        self.profile = Profile()
        self.programs = []

    def tearDown(self):
        for p in self.programs:
            p.stop()
        self.profile.cleanup()

    def start(self, *args, binary=BIN):
        p = Program(self.profile, args or ("--background",), binary=binary)
        self.programs.append(p)
        return p

    def test_address_file_is_private_and_names_a_working_page(self):
        p = self.start().wait_ready()
        mode = os.stat(self.profile.url_path).st_mode
        self.assertEqual(stat.S_IMODE(mode), 0o600)
        folder = os.stat(os.path.dirname(self.profile.url_path)).st_mode
        self.assertEqual(stat.S_IMODE(folder), 0o700)
        self.assertRegex(p.url, r"^http://127\.0\.0\.1:\d+/\?t=[0-9a-f]{32}$")
        self.assertEqual(p.state()["version"], VERSION)

    def test_version_switch_answers_and_starts_nothing(self):
        import subprocess

        def files():
            return sorted(os.path.join(d, f) for d, _, names in os.walk(self.profile.root)
                          for f in names)
        before = files()
        self.assertTrue(before, "the profile holds its registry file")
        out = subprocess.run([BIN, "--version"], env=self.profile.env, capture_output=True,
                             text=True, timeout=30)
        self.assertEqual((out.returncode, out.stdout), (0, f"Quorvane+ {VERSION}\n"))
        self.assertEqual(files(), before, "no settings, address file or lock made")

    def test_every_start_makes_a_new_token(self):
        first = self.start().wait_ready()
        token = first.token
        first.stop()
        second = self.start().wait_ready()
        self.assertNotEqual(token, second.token)

    def test_second_copy_of_same_file_signals_the_first_and_ends(self):
        first = self.start().wait_ready()
        second = self.start()
        self.assertEqual(second.wait_exit(10), 0, second.output())
        # The first copy keeps running and serving on the same address.
        self.assertIsNone(first.proc.poll())
        self.assertEqual(first.state()["version"], VERSION)
        with open(self.profile.url_path) as f:
            self.assertEqual(f.read().strip(), first.url)

    def test_copy_from_another_file_takes_over(self):
        other_bin = os.path.join(self.profile.root, "downloaded", "quorvane")
        os.makedirs(os.path.dirname(other_bin))
        shutil.copy2(BIN, other_bin)
        old = self.start(binary=other_bin).wait_ready()
        new = self.start("--background")
        self.assertIsNotNone(old.wait_exit(15), "the older copy was not ended")
        new.wait_ready(20)
        self.assertIsNone(new.proc.poll())
        self.assertNotEqual(old.url, new.url)

    def test_switches_are_whole_words_in_any_case(self):
        # "--BACKGROUND" is the switch; "--backgroundx" is not, but both must start fine.
        p = self.start("--BACKGROUND", "--backgroundx").wait_ready()
        self.assertEqual(p.state()["version"], VERSION)

    def test_first_port_taken_binds_the_next(self):
        if not port_free(47811) or not port_free(47812):
            self.skipTest("47811 or 47812 is in use on this machine")
        blocker = socket.socket()
        blocker.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        blocker.bind(("127.0.0.1", 47811))
        blocker.listen(1)
        try:
            p = self.start().wait_ready()
            self.assertEqual(p.port, 47812)
        finally:
            blocker.close()

    def test_sigterm_quits_and_removes_the_address_file(self):
        p = self.start().wait_ready()
        p.proc.send_signal(signal.SIGTERM)
        self.assertEqual(p.wait_exit(10), 0)
        self.assertFalse(os.path.exists(self.profile.url_path))

    def test_quit_action_ends_the_program_and_removes_the_address_file(self):
        p = self.start().wait_ready()
        self.assertEqual(p.action("app.quit"), {"ok": True, "message": ""})
        self.assertEqual(p.wait_exit(10), 0)
        self.assertFalse(os.path.exists(self.profile.url_path))
        # The lock is free again: a new copy starts normally.
        self.start().wait_ready()


    def test_a_copy_with_another_runtime_folder_does_not_run_beside_the_first(self):
        # As a copy started without XDG_RUNTIME_DIR would: the same settings, another lock folder.
        first = self.start().wait_ready()
        other_runtime = os.path.join(self.profile.root, "run-other")
        os.makedirs(other_runtime, mode=0o700)
        runtime = self.profile.env["XDG_RUNTIME_DIR"]
        self.profile.env["XDG_RUNTIME_DIR"] = other_runtime
        try:
            second = self.start()
        finally:
            self.profile.env["XDG_RUNTIME_DIR"] = runtime
        self.assertEqual(second.wait_exit(15), 0, second.output())
        self.assertFalse(os.path.exists(os.path.join(other_runtime, "quorvane", "url")))
        self.assertIsNone(first.proc.poll())
        # The first copy's changes are the ones in the file.
        self.assertTrue(first.action("setting.set", key="autopilot", value=False)["ok"])
        with open(self.profile.settings_path) as f:
            self.assertIs(json.load(f)["autopilot"], False)

    def test_forwarding_pages_go_at_start_and_at_quit(self):
        folder = os.path.dirname(self.profile.url_path)
        os.makedirs(folder, mode=0o700)
        stale = os.path.join(folder, "page-0123456789abcdef.html")
        with open(stale, "w") as f:
            f.write("a page of an earlier run, with its token")
        p = self.start().wait_ready()
        self.assertFalse(os.path.exists(stale))
        page = os.path.join(folder, "page-fedcba9876543210.html")
        with open(page, "w") as f:
            f.write("this run's page")
        p.proc.send_signal(signal.SIGTERM)
        self.assertEqual(p.wait_exit(10), 0)
        self.assertFalse(os.path.exists(page))


if __name__ == "__main__":
    unittest.main()
