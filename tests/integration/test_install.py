"""Installing on this PC, starting with the system and copies on a USB stick, on real files
in the test's HOME: the entries written pass desktop-file-validate and the installed copy
really starts. Sticks are real ext4 file systems on loop devices, mounted under /media in
the test's own mount namespace and made removable there."""
import json
import os
import shutil
import stat
import subprocess
import unittest
import urllib.parse

from harness import BIN, Profile, Program, end_test_run, unavailable, wait_for

APPS_MENU = "Installed on this PC – it's in the applications menu and on the desktop."
STICK_GONE = "That USB stick isn't there any more."


def validate(test, path):
    """desktop-file-validate has nothing to say about the entry."""
    tool = shutil.which("desktop-file-validate")
    if tool is None:
        unavailable("desktop-file-validate (desktop-file-utils) is missing")
    r = subprocess.run([tool, path], capture_output=True, text=True)
    test.assertEqual((r.returncode, r.stdout + r.stderr), (0, ""), path)


def entry_keys(path):
    keys = {}
    with open(path) as f:
        for line in f:
            if "=" in line and not line.startswith("#"):
                k, v = line.rstrip("\n").split("=", 1)
                keys[k] = v
    return keys


class Attached(Program):
    """A copy the program started itself: found through the address file it writes."""

    def __init__(self, profile):  # pylint: disable=super-init-not-called
        self.profile = profile
        self.proc = None
        self.url = self.port = self.token = None

    def find(self, old_url, timeout=20.0):
        def ready():
            try:
                with open(self.profile.url_path) as f:
                    url = f.read().strip()
            except OSError:
                return None
            if not url or url == old_url:
                return None
            parts = urllib.parse.urlsplit(url)
            self.url, self.port = url, parts.port
            self.token = urllib.parse.parse_qs(parts.query)["t"][0]
            try:
                return self.request("GET", "/", timeout=2)[0] == 200
            except OSError:
                return None
        if not wait_for(ready, timeout):
            raise AssertionError("the started copy never served its page")
        return self


class InstallTest(unittest.TestCase):
    def setUp(self):
        self.profile = Profile()
        self.program = None
        self.downloads = os.path.join(self.profile.home, "Downloads")
        os.makedirs(self.downloads)
        self.exe = os.path.join(self.downloads, "quorvane")
        shutil.copy2(BIN, self.exe)

    def tearDown(self):
        end_test_run(self.program, [], self.profile)

    def start(self, binary=None):
        self.program = Program(self.profile, binary=binary or self.exe).wait_ready()
        return self.program

    def test_install_copies_makes_entries_and_hands_over_to_the_copy(self):
        desktop = os.path.join(self.profile.home, "Desktop")
        os.makedirs(desktop)
        p = self.start()
        info = p.state()["install"]
        self.assertEqual((info["onStick"], info["installed"], info["sticks"]), (False, False, []))
        old_url = p.url

        self.assertEqual(p.action("app.installPC"), {"ok": True, "message": APPS_MENU})
        installed = os.path.join(self.profile.home, ".local", "bin", "quorvane")
        with open(installed, "rb") as a, open(self.exe, "rb") as b:
            self.assertTrue(a.read() == b.read(), "the installed copy is the program")
        self.assertEqual(stat.S_IMODE(os.stat(installed).st_mode), 0o755)
        self.assertFalse(os.path.exists(installed + ".new"))
        self.assertFalse(os.path.exists(os.path.join(os.path.dirname(installed), "How to install.txt")))

        menu = os.path.join(self.profile.env["XDG_DATA_HOME"], "applications", "quorvane.desktop")
        on_desktop = os.path.join(desktop, "quorvane.desktop")
        for path in (menu, on_desktop):
            validate(self, path)
            keys = entry_keys(path)
            self.assertEqual(keys["Exec"], '"' + installed + '"')
            self.assertEqual(keys["Name"], "Quorvane+")
            self.assertEqual(keys["StartupWMClass"], "quorvane-plus-big")
            with open(keys["Icon"], "rb") as f:
                self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")

        # This copy ends; the installed one takes over and knows it is installed.
        self.assertIsNotNone(p.wait_exit(15), "the old copy quits")
        copy = Attached(self.profile).find(old_url)
        self.assertIs(copy.state()["install"]["installed"], True)
        self.assertEqual(copy.action("app.installPC"),
                         {"ok": True, "message": "Quorvane+ is already installed on this PC."})
        copy.action("app.quit")

    def test_no_desktop_folder_is_made(self):
        p = self.start()
        self.assertTrue(p.action("app.installPC")["ok"])
        self.assertIsNotNone(p.wait_exit(15))
        self.assertFalse(os.path.exists(os.path.join(self.profile.home, "Desktop")))
        validate(self, os.path.join(self.profile.env["XDG_DATA_HOME"], "applications",
                                    "quorvane.desktop"))

    def test_a_path_with_quotes_dollars_and_blanks_reads_back_whole(self):
        odd = os.path.join(self.profile.home, 'my "apps" $(touch x) 100%')
        os.makedirs(odd)
        exe = os.path.join(odd, "quorvane")
        shutil.copy2(BIN, exe)
        p = self.start(exe)
        self.assertEqual(p.action("setting.set", key="startWithWindows", value=True),
                         {"ok": True, "message": ""})
        entry = os.path.join(self.profile.env["XDG_CONFIG_HOME"], "autostart", "quorvane.desktop")
        validate(self, entry)
        # Read back the way a session starts it.
        keys = entry_keys(entry)
        self.assertEqual(keys["Exec"],
                         '"' + odd.replace("\\", "\\\\").replace('"', '\\\\"').replace("$", "\\\\$")
                         .replace("%", "%%") + '/quorvane" --background')

    def test_start_with_the_system_follows_the_autostart_file(self):
        entry = os.path.join(self.profile.env["XDG_CONFIG_HOME"], "autostart", "quorvane.desktop")
        # An entry left by a copy elsewhere is pointed at this one at start.
        os.makedirs(os.path.dirname(entry))
        with open(entry, "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Quorvane+\nExec=/old/place/quorvane --background\n")
        p = self.start()
        validate(self, entry)
        self.assertEqual(entry_keys(entry)["Exec"], '"' + self.exe + '" --background')
        wait_for(lambda: p.state()["startWithWindows"] is True)
        self.assertIs(p.state()["startWithWindows"], True)

        self.assertEqual(p.action("setting.set", key="startWithWindows", value=False),
                         {"ok": True, "message": ""})
        self.assertFalse(os.path.exists(entry))
        self.assertTrue(wait_for(lambda: p.state()["startWithWindows"] is False))

        # Turned off by the desktop's own switches, or holding no command: off.
        for text in ("Exec=/x\nHidden=true\n", "Exec=/x\nX-GNOME-Autostart-enabled=false\n", "Exec=\n"):
            with open(entry, "w") as f:
                f.write("[Desktop Entry]\nType=Application\nName=Q\n" + text)
            self.assertTrue(p.action("setting.set", key="startWithWindows", value=True)["ok"])
            self.assertTrue(wait_for(lambda: p.state()["startWithWindows"] is True), text)
            with open(entry, "w") as f:
                f.write("[Desktop Entry]\nType=Application\nName=Q\n" + text)
            self.assertTrue(wait_for(lambda: p.state()["startWithWindows"] is False), text)


def run_in(ns_pid, *cmd, check=True):
    """Runs a command inside the test's namespaces (its /proc belongs to their pids)."""
    return subprocess.run(["nsenter", f"--target={ns_pid}", "--pid", "--mount", "--", *cmd],
                          check=check, capture_output=True, text=True)


class StickTest(unittest.TestCase):
    """As root: a real USB stick, as far as the program can tell."""

    def setUp(self):
        if os.geteuid() != 0:
            unavailable("sticks on loop devices need root")
        for tool in ("losetup", "mkfs.ext4", "nsenter"):
            if shutil.which(tool) is None:
                unavailable(tool + " is missing")
        self.profile = Profile()
        self.program = None
        self.loop = None
        if not self.profile.namespace.active:
            unavailable("no private namespace for the mounts")
        self.ns = self.profile.namespace.pid
        self.mount = "/media/root/QSTICK"
        image = os.path.join(self.profile.root, "stick.img")
        # Room for one copy of the program, not for two.
        with open(image, "wb") as f:
            f.truncate(os.path.getsize(BIN) * 3 // 2 + (16 << 20))
        subprocess.run(["mkfs.ext4", "-q", "-F", "-L", "QSTICK", image], check=True)
        self.loop = subprocess.run(["losetup", "--find", "--show", image], check=True,
                                   capture_output=True, text=True).stdout.strip()
        name = os.path.basename(self.loop)
        flag = os.path.join(self.profile.root, "removable")
        with open(flag, "w") as f:
            f.write("1\n")
        # A tmpfs over /media keeps the host's /media untouched.
        run_in(self.ns, "mount", "-t", "tmpfs", "media", "/media")
        run_in(self.ns, "mkdir", "-p", self.mount)
        run_in(self.ns, "mount", self.loop, self.mount)
        run_in(self.ns, "mount", "--bind", flag, f"/sys/block/{name}/removable")
        self.exe = os.path.join(self.profile.root, "quorvane")
        shutil.copy2(BIN, self.exe)

    def tearDown(self):
        end_test_run(self.program, [], self.profile)
        if self.loop:
            subprocess.run(["losetup", "-d", self.loop], capture_output=True)

    def on_stick(self, *cmd):
        return run_in(self.ns, *cmd, check=False)

    def stick_files(self):
        r = self.on_stick("find", self.mount, "-not", "-path", "*/lost+found*")
        return sorted(r.stdout.split())

    def test_sticks_are_offered_and_only_listed_ones_written(self):
        self.program = p = Program(self.profile, binary=self.exe).wait_ready()
        info = p.state()["install"]
        self.assertEqual(info["sticks"], [{"letter": self.mount, "label": ""}])
        self.assertIs(info["onStick"], False)

        before = self.stick_files()
        for bad in ("", "e", "EE", "1", "/", "/etc", "/media/root", self.mount + "/",
                    self.mount + "/../../etc", "/media/root/QSTICK/../QSTICK", 5):
            with self.subTest(letter=bad):
                self.assertEqual(p.action("app.putOnStick", letter=bad),
                                 {"ok": False, "message": STICK_GONE})
        self.assertEqual(self.stick_files(), before, "nothing written")

        self.assertEqual(p.action("app.putOnStick", letter=self.mount), {
            "ok": True,
            "message": f"Done – Quorvane+ is on the USB stick ({self.mount}). Plug it into any PC "
                       "and open \"quorvane\" in the Quorvane+ folder."})
        copy = self.mount + "/Quorvane+/quorvane"
        self.assertEqual(self.on_stick("cmp", self.exe, copy).returncode, 0)
        self.assertEqual(self.stick_files(), sorted(before + [self.mount + "/Quorvane+", copy]))

        # A full stick keeps the old copy whole and leaves no half file.
        self.on_stick("sh", "-c", f"echo old > '{copy}'")
        self.on_stick("dd", "if=/dev/zero", f"of={self.mount}/filler", "bs=1M")
        r = p.action("app.putOnStick", letter=self.mount)
        self.assertEqual(r, {"ok": False,
                             "message": "Couldn't copy it to the USB stick: No space left on device"})
        self.assertEqual(self.on_stick("cat", copy).stdout, "old\n")
        self.assertNotEqual(self.on_stick("test", "-e", copy + ".new").returncode, 0)

        # So does one that turned read-only.
        self.on_stick("rm", f"{self.mount}/filler")
        run_in(self.ns, "mount", "-o", "remount,ro", self.mount)
        r = p.action("app.putOnStick", letter=self.mount)
        self.assertEqual(r, {"ok": False,
                             "message": "Couldn't copy it to the USB stick: Read-only file system"})
        self.assertEqual(self.on_stick("cat", copy).stdout, "old\n")

    def test_a_copy_on_the_stick_stays_off_at_sign_in_and_ends_when_pulled(self):
        entry = os.path.join(self.profile.env["XDG_CONFIG_HOME"], "autostart", "quorvane.desktop")
        os.makedirs(os.path.dirname(entry))
        with open(entry, "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Quorvane+\nExec=/home/me/quorvane\n")
        self.on_stick("mkdir", "-p", self.mount + "/Quorvane+")
        self.on_stick("cp", self.exe, self.mount + "/Quorvane+/quorvane")
        self.program = p = Program(self.profile, binary=self.mount + "/Quorvane+/quorvane").wait_ready()
        info = p.state()["install"]
        self.assertEqual(info, {"onStick": True, "stickName": f"({self.mount})", "installed": False,
                                "sticks": []})
        self.assertFalse(os.path.exists(entry), "a copy on a stick never starts with the system")
        self.assertEqual(p.action("setting.set", key="startWithWindows", value=True), {
            "ok": False,
            "message": "Start with Linux stays off while Quorvane+ runs from a USB stick. "
                       "Install it on this PC to use it."})
        self.assertFalse(os.path.exists(entry))
        self.assertIsNone(p.proc.poll())

        # Pulled: the mount goes, then the device.
        run_in(self.ns, "umount", "-l", self.mount)
        subprocess.run(["losetup", "-d", self.loop], check=True)
        self.loop = None
        self.assertIsNotNone(p.wait_exit(20), "the copy ends once its stick is gone")


if __name__ == "__main__":
    unittest.main()
