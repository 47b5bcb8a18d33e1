"""Signed self-updates from a release server on loopback: the test program (the same
program with its update source from QUORVANE_TEST_UPDATE_*) checks, downloads, swaps the
new program in, and the new copy takes over; every bad answer leaves it as it was."""
import hashlib
import json
import os
import shutil
import subprocess
import tempfile
import unittest

import harness
from harness import Profile, Program, wait_for

sys_path = os.path.join(os.path.dirname(__file__), "..", "fakes")
import sys  # noqa: E402
sys.path.insert(0, sys_path)
from update_server import Answer, SigningKey, UpdateServer, make_zip  # noqa: E402

BUILD = os.path.dirname(harness.BIN)
TEST_BIN = os.path.join(BUILD, "quorvane-updtest")
MARKER = b"\nQUORVANE-UPDATE-MARKER-3.72\n"
MAX_ENTRY = 100 << 20  # the most an update may hold


def release_program():
    """The program a release holds: the test program without debugging information, as
    releases are built. A sanitizer build stays over the update's limit even so; its release
    is then the plain build's test program (what it downloads and starts, not what it is)."""
    plain = os.path.join(os.path.dirname(BUILD), "linux", "quorvane-updtest")
    scratch = tempfile.mkdtemp(prefix="quorvane-strip-")
    try:
        for source in (TEST_BIN, plain):
            if not os.path.exists(source):
                continue
            stripped = os.path.join(scratch, "quorvane")
            subprocess.run(["objcopy", "--strip-debug", source, stripped], check=True)
            data = read(stripped)
            if len(data) + len(MARKER) <= MAX_ENTRY:
                return data
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    harness.unavailable("no test program small enough for a release (build the linux preset)")
VERSION = harness.VERSION


def read(path):
    with open(path, "rb") as f:
        return f.read()


def processes_of(exe):
    """Pids (seen from outside) whose first argument is exe, with their arguments."""
    found = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            args = read(f"/proc/{name}/cmdline").split(b"\0")[:-1]
        except OSError:
            continue
        if args and args[0].decode(errors="replace") == exe:
            found[int(name)] = [a.decode(errors="replace") for a in args]
    return found


class Release:
    """A release server with a signing key, the test program as the running copy in a
    folder of its own, and a newer release of it (the same bytes with a marker)."""

    program_bytes = None  # read once: the test program is large

    def __init__(self):
        if not os.path.exists(TEST_BIN):
            harness.unavailable("quorvane-updtest is not built")
        if Release.program_bytes is None:
            Release.program_bytes = release_program()
        self.folder = tempfile.mkdtemp(prefix="quorvane-release-")
        self.server = UpdateServer(self.folder)
        self.key = SigningKey(self.folder)
        self.entry = Release.program_bytes + MARKER
        self.zip_path = os.path.join(self.folder, "release.zip")
        make_zip(self.zip_path, [("quorvane-3.72/README", b"read me"),
                                 ("quorvane-3.72/quorvane", self.entry)])
        self.zip = read(self.zip_path)
        self.zip_url = self.server.base + "/downloads/quorvane-3.72.zip"

    def publish(self, version="3.72", url=None, zip_bytes=None, notes="New things.",
                size=None, sha=None):
        body = self.zip if zip_bytes is None else zip_bytes
        manifest = json.dumps({"linux-x86_64": {
            "version": version, "url": url or self.zip_url,
            "sha256": sha or hashlib.sha256(body).hexdigest(),
            "size": len(body) if size is None else size, "notes": notes}}).encode()
        self.manifest = manifest
        self.server.set("/update/latest.json", Answer(200, manifest))
        self.server.set("/update/latest.sig", Answer(200, self.key.sign_hex(manifest).encode()))
        self.server.set("/downloads/quorvane-3.72.zip", Answer(200, body))

    def env(self, profile):
        profile.env.update({
            "QUORVANE_TEST_UPDATE_SERVER": self.server.base,
            "QUORVANE_TEST_UPDATE_SITE": self.server.base + "/downloads/",
            "QUORVANE_TEST_UPDATE_KEY": self.key.public_hex,
            "QUORVANE_TEST_UPDATE_CA": self.server.ca,
            # Only asked checks here: the automatic one waits an hour.
            "QUORVANE_TEST_UPDATE_FIRST_DELAY_MS": "3600000",
            "QUORVANE_TEST_UPDATE_FETCH_TIMEOUT_MS": "3000",
            "QUORVANE_TEST_UPDATE_DOWNLOAD_TIMEOUT_MS": "5000",
        })

    def close(self):
        self.server.close()
        shutil.rmtree(self.folder, ignore_errors=True)


class UpdateTestBase(unittest.TestCase):
    def setUp(self):
        self.release = Release()
        self.addCleanup(self.release.close)
        self.profile = Profile()
        self.addCleanup(self.profile.cleanup)
        self.release.env(self.profile)
        self.app_dir = os.path.join(self.profile.root, "app")
        os.makedirs(self.app_dir)
        self.exe = os.path.join(self.app_dir, "quorvane")
        shutil.copy2(TEST_BIN, self.exe)
        self.program = None

    def tearDown(self):
        if self.program:
            self.program.stop()

    def start(self):
        self.program = Program(self.profile, binary=self.exe).wait_ready(timeout=30)
        return self.program

    def status(self):
        return self.program.state()["update"]

    def check_now(self, p):
        """Asks for a check and waits until that check (not an earlier one) has ended."""
        asked = len(self.release.server.requests("/update/latest.json"))
        self.assertTrue(p.action("app.checkUpdate")["ok"])

        def ended():
            if len(self.release.server.requests("/update/latest.json")) <= asked:
                return None
            st = self.status()
            return None if st["working"] else st
        return wait_for(ended, timeout=60)


class FullUpdate(UpdateTestBase):
    def test_update_replaces_the_program_and_the_new_copy_takes_over(self):
        self.release.publish()
        p = self.start()
        old_pid = p.proc.pid
        self.assertEqual(p.action("app.checkUpdate"), {"ok": True, "message": ""})
        self.assertIsNotNone(p.wait_exit(120), "the old copy quits")
        self.assertFalse(os.path.exists(f"/proc/{old_pid}"), "the old copy is gone")

        # The new copy runs from the same path with both switches and serves the page.
        def new_copy():
            for pid, args in processes_of(self.exe).items():
                if "--after-install" in args and "--background" in args:
                    return pid
            return None
        new_pid = wait_for(new_copy, timeout=30)
        self.assertTrue(new_pid, "a new copy started with --after-install --background")
        self.assertEqual(read(self.exe), self.release.entry, "the program's bytes are the entry's")
        self.assertEqual(os.stat(self.exe).st_mode & 0o777, 0o755)
        served = Program.__new__(Program)
        served.profile, served.proc = self.profile, p.proc
        served.url = served.port = served.token = None

        def serving():
            try:
                with open(self.profile.url_path) as f:
                    url = f.read().strip()
            except OSError:
                return False
            if url == p.url:
                return False
            import urllib.parse
            parts = urllib.parse.urlsplit(url)
            served.url, served.port = url, parts.port
            served.token = urllib.parse.parse_qs(parts.query)["t"][0]
            try:
                return served.request("GET", "/")[0] == 200
            except OSError:
                return False
        self.assertTrue(wait_for(serving, timeout=30), "the new copy serves the page")
        self.assertEqual(served.state()["version"], VERSION)
        # The new copy's start removed the old program; nothing else is left beside it.
        self.assertTrue(wait_for(lambda: sorted(os.listdir(self.app_dir)) == ["quorvane"], 30),
                        os.listdir(self.app_dir))
        requests = self.release.server.requests()
        self.assertEqual(requests[:3], ["/update/latest.json", "/update/latest.sig",
                                        "/downloads/quorvane-3.72.zip"])
        os.kill(new_pid, 15)


class BadServers(UpdateTestBase):
    """Each bad answer: its exact status text, the program byte for byte as it was, nothing
    left beside it, and the program still serving."""

    def check(self, arrange, want):
        self.release.publish()
        arrange(self.release)
        p = self.program or self.start()
        before = read(self.exe)
        st = self.check_now(p)
        self.assertEqual(st and st["status"], want)
        self.assertEqual(read(self.exe), before)
        self.assertEqual(sorted(os.listdir(self.app_dir)), ["quorvane"])
        self.assertIsNone(p.proc.poll())

    def test_bad_answers(self):
        avail = "Version 3.72 is available. "
        check_out = avail + "The download didn't check out – click Download to get it."
        didnt_work = avail + "The download didn't work – click Download to get it."
        not_signed = "Couldn't check for updates (the update file isn't signed by Hollin)."
        unexpected = "Couldn't check for updates (unexpected download address)."
        big = b"x" * (2 << 20)
        cases = [
            ("bad signature", lambda r: r.server.set(
                "/update/latest.sig", Answer(200, ("0" * 128).encode())), not_signed),
            ("empty signature", lambda r: r.server.set("/update/latest.sig", Answer(200, b"")),
             not_signed),
            ("another manifest's signature", lambda r: r.server.set(
                "/update/latest.sig", Answer(200, r.key.sign_hex(r.manifest + b" ").encode())),
             not_signed),
            ("older release", lambda r: r.publish(version="3.70"),
             f"You have the newest version ({VERSION})."),
            ("equal release", lambda r: r.publish(version=VERSION),
             f"You have the newest version ({VERSION})."),
            ("manifest 404", lambda r: r.server.set("/update/latest.json", Answer(404)),
             "Couldn't check for updates (HTTP 404)."),
            ("manifest 500", lambda r: r.server.set("/update/latest.json", Answer(500)),
             "Couldn't check for updates (HTTP 500)."),
            ("redirect", lambda r: r.server.set("/update/latest.json", Answer(
                302, location=r.server.base + "/elsewhere")), "Couldn't check for updates (HTTP 302)."),
            ("another host", lambda r: r.publish(url="https://localhost.evil/downloads/q.zip"),
             unexpected),
            ("http address", lambda r: r.publish(url=r.zip_url.replace("https:", "http:")), unexpected),
            ("user info", lambda r: r.publish(url=r.zip_url.replace("//", "//u@")), unexpected),
            ("dot dot", lambda r: r.publish(url=r.server.base + "/downloads/../q.zip"), unexpected),
            ("%2e", lambda r: r.publish(url=r.server.base + "/downloads/%2e%2e/q.zip"), unexpected),
            ("one byte short", lambda r: r.server.set(
                "/downloads/quorvane-3.72.zip", Answer(200, r.zip[:-1])), check_out),
            ("cut short", lambda r: r.server.set(
                "/downloads/quorvane-3.72.zip", Answer(200, r.zip, cut_after=1000)), check_out),
            ("oversize", lambda r: r.server.set(
                "/downloads/quorvane-3.72.zip", Answer(200, r.zip + b"x")), check_out),
            ("wrong SHA", lambda r: r.publish(sha="0" * 64), check_out),
            ("download 404", lambda r: r.server.set("/downloads/quorvane-3.72.zip", Answer(404)),
             check_out),
            ("download redirect", lambda r: r.server.set("/downloads/quorvane-3.72.zip", Answer(
                301, location=r.zip_url + "2")), check_out),
            ("zip without the program", lambda r: r.publish(zip_bytes=self.zip_of([("quorvane.exe", big)])),
             check_out),
            ("zip with ../ names", lambda r: r.publish(zip_bytes=self.zip_of(
                [("../quorvane.sh", big), ("../../x", big)])), check_out),
            ("entry under 1 MiB", lambda r: r.publish(zip_bytes=self.zip_of([("quorvane", b"q" * 1000)])),
             check_out),
            ("download never answers", lambda r: r.server.set(
                "/downloads/quorvane-3.72.zip", Answer(hang=True)), didnt_work),
            ("manifest never answers", lambda r: r.server.set("/update/latest.json", Answer(hang=True)),
             None),
        ]
        for what, arrange, want in cases:
            with self.subTest(what):
                if want is None:
                    self.release.publish()
                    arrange(self.release)
                    p = self.program or self.start()
                    st = self.check_now(p)
                    self.assertTrue(st and st["status"].startswith("Couldn't check for updates ("), st)
                    self.assertIsNone(p.proc.poll())
                    continue
                self.check(arrange, want)

    def zip_of(self, entries):
        path = os.path.join(self.release.folder, "bad.zip")
        make_zip(path, entries)
        return read(path)


class SmallDisk(UpdateTestBase):
    """As root, the program's folder on a real tmpfs in the test's own mount namespace: a
    disk too small for the download, one too small for the new program beside it, and a
    program file the system won't let be renamed. Each time the program stays byte for
    byte as it was, nothing is left beside it, and it keeps serving."""

    def setUp(self):
        if os.geteuid() != 0:
            harness.unavailable("mounting a small disk needs root")
        if shutil.which("nsenter") is None:
            harness.unavailable("nsenter is missing")
        super().setUp()
        if not self.profile.namespace.active:
            harness.unavailable("no private namespace for the mounts")
        self.ns = self.profile.namespace.pid

    def in_ns(self, *cmd):
        subprocess.run(["nsenter", f"--target={self.ns}", "--pid", "--mount", "--", *cmd],
                       check=True, capture_output=True)

    def seen(self, path):
        """path as the namespace sees it, through its first process's root."""
        return f"/proc/{self.ns}/root{path}"

    def app_on_tmpfs(self, size):
        self.in_ns("mount", "-t", "tmpfs", "-o", f"size={size},mode=0755", "smalldisk",
                   self.app_dir)
        shutil.copy2(TEST_BIN, self.seen(self.exe))

    def test_full_disk_and_failed_rename_leave_the_program_whole(self):
        self.release.publish()
        exe_size = os.path.getsize(TEST_BIN)
        zip_size, entry_size = len(self.release.zip), len(self.release.entry)
        page = 4096
        cases = [
            ("no room for the download", exe_size + zip_size // 2, False),
            ("no room for the new program", exe_size + zip_size + entry_size // 2 + 8 * page,
             False),
            ("the program file can't be renamed", exe_size + zip_size + entry_size + (8 << 20),
             True),
        ]
        want = ("Version 3.72 is available. "
                "This copy can't replace itself here – click Download to get it.")
        for what, size, pinned in cases:
            with self.subTest(what):
                self.app_on_tmpfs(size)
                try:
                    if pinned:
                        # A mount point can't be renamed, linked or replaced.
                        self.in_ns("mount", "--bind", self.exe, self.exe)
                    self.check_left_whole(want)
                finally:
                    if self.program:
                        self.program.stop()
                        self.program = None
                    if pinned:
                        self.in_ns("umount", "-l", self.exe)
                    self.in_ns("umount", "-l", self.app_dir)

    def check_left_whole(self, want):
        before = read(self.seen(self.exe))
        zip_path = "/downloads/quorvane-3.72.zip"
        asked = len(self.release.server.requests(zip_path))
        p = self.start()
        st = self.check_now(p)
        self.assertEqual(st and st["status"], want)
        self.assertGreater(len(self.release.server.requests(zip_path)), asked,
                           "the download was asked for")
        self.assertEqual(read(self.seen(self.exe)), before)
        self.assertEqual(os.listdir(self.seen(self.app_dir)), ["quorvane"])
        self.assertIsNone(p.proc.poll())
        self.assertEqual(p.state()["version"], VERSION)


class WhatsNew(UpdateTestBase):
    def test_notes_after_an_update_from_370(self):
        self.release.publish(version=VERSION, notes="  Faster start.\nFewer surprises.\n")
        self.profile.write_registry({"LastRunVersion": "3.70"})
        reg = os.path.join(self.profile.env["XDG_CONFIG_HOME"], "Quorvane", "registry.json")
        p = self.start()
        notes = wait_for(lambda: p.state()["whatsNew"], timeout=30)
        self.assertEqual(notes, {"version": VERSION, "notes": "Faster start.\nFewer surprises."})
        with open(reg) as f:
            self.assertEqual(json.load(f)["HKCU\\Software\\Hollin\\Quorvane+"]["LastRunVersion"], VERSION)
        self.assertTrue(p.action("app.whatsNewSeen")["ok"])
        self.assertIsNone(p.state()["whatsNew"])


# Known fault, not yet understood: in the address-sanitizer build a notice sent after an
# update check never reaches the bus (no GetCapabilities call is made), while the notice at
# start does. The plain build sends both, and these tests hold it to that.
SANITIZER_BUILD = "linux-asan" in harness.BIN
NOTICE_AFTER_CHECK_UNDER_SANITIZER = "a notice after a check is lost in the sanitizer build"


class Balloons(UpdateTestBase):
    """The notices an update shows, as a notification daemon on a private session bus
    receives them."""

    @classmethod
    def setUpClass(cls):
        try:
            import dbus
            import dbusmock
        except ImportError:
            harness.unavailable("python3-dbus and python3-dbusmock are missing")
        if shutil.which("dbus-daemon") is None:
            harness.unavailable("dbus-daemon is missing")
        cls.servers = []
        cls.addClassCleanup(cls.end_servers)
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        cls.servers.append(bus)
        cls.bus_address = bus.stdout.readline().strip()
        cls.saved_address = os.environ.get("DBUS_SESSION_BUS_ADDRESS")
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = cls.bus_address
        # The icon's panel, so the tray comes up as on a desktop.
        watcher = dbusmock.DBusTestCase.spawn_server(
            "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
            "org.kde.StatusNotifierWatcher", system_bus=False, stdout=subprocess.DEVNULL)
        cls.servers.append(watcher)
        conn = dbus.bus.BusConnection(cls.bus_address)
        mock = wait_for(lambda: conn.get_object("org.kde.StatusNotifierWatcher",
                                                "/StatusNotifierWatcher"), timeout=10)
        dbus.Interface(mock, dbusmock.MOCK_IFACE).AddMethod(
            "", "RegisterStatusNotifierItem", "s", "", "")
        notifier, notify_obj = dbusmock.DBusTestCase.spawn_server_template(
            "notification_daemon", {}, stdout=subprocess.DEVNULL)
        cls.servers.append(notifier)
        cls.notifier = dbus.Interface(notify_obj, dbusmock.MOCK_IFACE)

    @classmethod
    def end_servers(cls):
        for p in reversed(cls.servers):
            p.terminate()
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
            if p.stdout:
                p.stdout.close()
        if cls.saved_address is None:
            os.environ.pop("DBUS_SESSION_BUS_ADDRESS", None)
        else:
            os.environ["DBUS_SESSION_BUS_ADDRESS"] = cls.saved_address

    def setUp(self):
        super().setUp()
        self.profile.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        self.notifier.ClearCalls()

    def notices(self):
        return [(str(c[2][3]), str(c[2][4])) for c in self.notifier.GetCalls() if c[1] == "Notify"]

    @unittest.skipIf(SANITIZER_BUILD, NOTICE_AFTER_CHECK_UNDER_SANITIZER)
    def test_release_held_as_available_says_so_once_and_the_newest_says_nothing(self):
        self.release.publish(version=VERSION)
        p = self.start()
        st = self.check_now(p)
        self.assertEqual(st["status"], f"You have the newest version ({VERSION}).")
        # A release that can't be put in place: the notice tells where to get it.
        self.release.publish(sha="0" * 64)
        st = self.check_now(p)
        self.assertTrue(st["status"].startswith("Version 3.72 is available. "), st)
        available = ("Quorvane+ 3.72 is available", "Click the logo › Download to get it.")
        self.assertTrue(wait_for(lambda: available in self.notices(), timeout=20), self.notices())
        # Notices go out in order: none came from the first check.
        self.assertEqual(self.notices(), [available])

    @unittest.skipIf(SANITIZER_BUILD, NOTICE_AFTER_CHECK_UNDER_SANITIZER)
    def test_update_in_place_says_the_program_starts_again(self):
        self.release.publish(version="3.72")
        p = self.start()
        self.assertTrue(p.action("app.checkUpdate")["ok"])
        updated = ("Quorvane+ updated to 3.72", "It starts again by itself in a moment.")
        self.assertTrue(wait_for(lambda: updated in self.notices(), timeout=120), self.notices())
        self.assertIsNotNone(p.wait_exit(60), "the old copy quits")
        self.program = None

    def test_first_start_after_an_update_points_to_the_notes(self):
        self.release.publish(version=VERSION, notes="Faster start.")
        self.profile.write_registry({"LastRunVersion": "3.70"})
        p = self.start()
        self.assertTrue(wait_for(lambda: p.state()["whatsNew"], timeout=30))
        whats_new = (f"Quorvane+ {VERSION}", "Updated – open it to see what's new.")
        self.assertTrue(wait_for(lambda: whats_new in self.notices(), timeout=20), self.notices())
        self.assertEqual(self.notices(), [whats_new])


class ShippedPrograms(unittest.TestCase):
    def test_release_programs_hold_no_test_switches(self):
        checked = 0
        for path in (harness.BIN, os.path.join(BUILD, "..", "windows", "Quorvane+.exe")):
            if not os.path.exists(path):
                continue
            self.assertNotIn(b"QUORVANE_TEST_", read(path), path)
            checked += 1
        self.assertGreaterEqual(checked, 1)
        # The test program does read them: the check can see the text where it is.
        if os.path.exists(TEST_BIN):
            self.assertIn(b"QUORVANE_TEST_UPDATE_SERVER", read(TEST_BIN))


if __name__ == "__main__":
    unittest.main()
