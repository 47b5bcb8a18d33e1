"""The program's desktop presence on a real X server and a private session bus: the
tray icon registers with a watcher and offers its menu, a click opens the app window in
a real Chromium at its place, the widget floats frameless on top, balloons reach the
notification daemon, and quitting closes the windows."""
import glob
import json
import os
import re
import shutil
import subprocess
import time
import unittest

import dbus
import dbusmock

from harness import Profile, Program, unavailable

WIDTH, HEIGHT = 1920, 1080
BROWSER = shutil.which("chromium")


def wait_for(fn, timeout=20.0, message="condition"):
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        try:
            last = fn()
            if last:
                return last
        except (dbus.exceptions.DBusException, subprocess.CalledProcessError, OSError) as e:
            last = e
        time.sleep(0.1)
    raise AssertionError(f"timed out waiting for {message} (last: {last!r})")


def free_display():
    for n in range(120, 200):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            return n
    raise RuntimeError("no free display number")


class X:
    """Reads the X server with the standard command-line tools."""

    def __init__(self, display):
        self.env = dict(os.environ, DISPLAY=display)

    def run(self, *args):
        return subprocess.run(args, env=self.env, capture_output=True, text=True, check=True).stdout

    def window(self, title):
        """The id of the client window with exactly this title, or None."""
        for line in self.run("xwininfo", "-root", "-tree").splitlines():
            m = re.match(r'\s*(0x[0-9a-f]+) "(.*)": \(', line)
            if m and m.group(2) == title:
                return m.group(1)
        return None

    def windows_of_class(self, cls):
        """The ids of the windows the window manager manages whose WM_CLASS class name is cls
        (the browser's hidden helper windows carry its class too)."""
        found = []
        for wid in re.findall(r"0x[0-9a-f]+", self.run("xprop", "-root", "_NET_CLIENT_LIST")):
            m = re.search(r'WM_CLASS\(STRING\) = "[^"]*", "([^"]*)"', self.prop(wid, "WM_CLASS"))
            if m and m.group(1) == cls:
                found.append(wid)
        return found

    def outer_rect(self, wid):
        """The window's outer rectangle (with its frame) as left, top, width, height."""
        info = self.run("xwininfo", "-id", wid)
        get = lambda key: int(re.search(key + r":\s+(-?\d+)", info).group(1))
        left, top = get("Absolute upper-left X"), get("Absolute upper-left Y")
        width, height = get("Width"), get("Height")
        extents = self.prop(wid, "_NET_FRAME_EXTENTS")
        l, r, t, b = (int(v) for v in re.findall(r"\d+", extents)) if "=" in extents else (0, 0, 0, 0)
        return left - l, top - t, width + l + r, height + t + b

    def prop(self, wid, name):
        return self.run("xprop", "-id", wid, name)


class DesktopTest(unittest.TestCase):
    """One X server with a window manager and one session bus for the whole class."""

    @classmethod
    def setUpClass(cls):
        if not all((BROWSER, shutil.which("Xvfb"), shutil.which("openbox"), shutil.which("wmctrl"))):
            unavailable("needs chromium, Xvfb, openbox and wmctrl (scripts/setup installs them)")
        cls.cleanups = []
        # Runs even when this setup fails half-way, which skips tearDownClass.
        cls.addClassCleanup(cls.end_servers)
        n = free_display()
        cls.display = f":{n}"
        cls.xvfb = subprocess.Popen(["Xvfb", cls.display, "-screen", "0", f"{WIDTH}x{HEIGHT}x24",
                                     "-nolisten", "tcp"], stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        cls.cleanups.append(cls.xvfb)
        # Generous limits: on a crowded machine the servers take their time to come up.
        wait_for(lambda: os.path.exists(f"/tmp/.X11-unix/X{n}"), 30, "the X server")
        cls.x = X(cls.display)
        cls.wm = subprocess.Popen(["openbox", "--sm-disable"], env=cls.x.env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        cls.cleanups.append(cls.wm)
        wait_for(lambda: "window id" in cls.x.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK"),
                 30, "the window manager")

        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        cls.cleanups.append(bus)
        cls.bus_address = bus.stdout.readline().strip()
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = cls.bus_address
        cls.bus = dbus.bus.BusConnection(cls.bus_address)

        watcher = dbusmock.DBusTestCase.spawn_server(
            "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
            "org.kde.StatusNotifierWatcher", system_bus=False, stdout=subprocess.DEVNULL)
        cls.cleanups.append(watcher)
        cls.watcher = dbus.Interface(
            wait_for(lambda: cls.bus.get_object("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher"),
                     10, "the watcher"), dbusmock.MOCK_IFACE)
        wait_for(lambda: cls.watcher.AddMethod("", "RegisterStatusNotifierItem", "s", "", "") or True,
                 10, "the watcher's mock")
        notifier, notify_obj = dbusmock.DBusTestCase.spawn_server_template(
            "notification_daemon", {}, stdout=subprocess.DEVNULL)
        cls.cleanups.append(notifier)
        cls.notifier = dbus.Interface(notify_obj, dbusmock.MOCK_IFACE)

    @classmethod
    def end_servers(cls):
        for p in reversed(getattr(cls, "cleanups", [])):
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
        os.environ.pop("DBUS_SESSION_BUS_ADDRESS", None)

    def setUp(self):
        self.watcher.ClearCalls()
        self.profile = Profile()
        self.profile.env.update(DISPLAY=self.display, DBUS_SESSION_BUS_ADDRESS=self.bus_address)
        self.program = Program(self.profile).wait_ready()

    def tearDown(self):
        self.program.stop()
        # Whatever browser this test started goes before its profile, which it writes
        # into until it has ended.
        pattern = ["-f", "--", f"--user-data-dir={self.profile.root}"]
        subprocess.run(["pkill", *pattern], check=False)
        wait_for(lambda: subprocess.run(["pgrep", *pattern], stdout=subprocess.DEVNULL).returncode != 0,
                 10, "the test's browsers to end")
        self.profile.cleanup()

    def settings(self):
        try:
            with open(self.profile.settings_path) as f:
                return json.load(f)
        except (OSError, ValueError):
            return {}

    def item(self):
        """The program's StatusNotifierItem bus name, once it registered."""
        calls = wait_for(lambda: [c for c in self.watcher.GetCalls()
                                  if c[1] == "RegisterStatusNotifierItem"], 10, "the item's registration")
        return str(calls[-1][2][0])

    def menu(self, name):
        return dbus.Interface(self.bus.get_object(name, "/MenuBar"), "com.canonical.dbusmenu")

    def test_tray_menu_window_widget_and_quit(self):
        name = self.item()
        self.assertTrue(name.startswith("org.kde.StatusNotifierItem-"), name)
        item = self.bus.get_object(name, "/StatusNotifierItem")
        props = dbus.Interface(item, "org.freedesktop.DBus.Properties")
        self.assertEqual(props.Get("org.kde.StatusNotifierItem", "Title"), "Quorvane+")
        self.assertEqual(str(props.Get("org.kde.StatusNotifierItem", "Menu")), "/MenuBar")

        # The menu's ten entries with their states.
        _, layout = self.menu(name).GetLayout(0, -1, [])
        entries = []
        for child in layout[2]:
            _, p, _ = child
            if p.get("type") == "separator":
                entries.append("---")
                continue
            text = str(p["label"])
            if p.get("toggle-state") == 1:
                text += " [x]"
            if p.get("enabled", True) is False or p.get("enabled") == 0:
                text += " (grey)"
            entries.append(text)
        # The boost entry names whatever busy app the machine has; with none it is greyed.
        self.assertRegex(entries[4], r"^(Boost \(grey\)|Boost .+)$")
        entries[4] = "Boost"
        self.assertEqual(entries, ["Open Quorvane+", "Open big window", "Desktop widget", "---",
                                   "Boost", "Autopilot [x]", "---", "Start with Linux", "---",
                                   "Quit Quorvane+"])

        # A click on the icon opens the app window, placed in the work area's corner.
        dbus.Interface(item, "org.kde.StatusNotifierItem").Activate(0, 0)
        app = wait_for(lambda: self.x.window("Quorvane+"), 30, "the app window")
        want = (WIDTH - 470 - 12, HEIGHT - 880 - 12, 470, 880)
        wait_for(lambda: self.x.outer_rect(app) == want, 10,
                 f"the app window at {want} (is at {self.x.outer_rect(app)})")

        # The address's secret is on no command line.
        for path in glob.glob("/proc/[0-9]*/cmdline"):
            try:
                with open(path, "rb") as f:
                    self.assertNotIn(self.program.token.encode(), f.read(), path)
            except OSError:
                pass

        # The widget, from the menu: frameless, on top, near the top-right corner.
        self.menu(name).Event(7, "clicked", dbus.String("", variant_level=1), 0)
        widget = wait_for(lambda: self.x.window("Quorvane+ widget"), 30, "the widget")
        wait_for(lambda: "_NET_WM_STATE_ABOVE" in self.x.prop(widget, "_NET_WM_STATE"), 10,
                 "the widget on top")
        self.assertRegex(self.x.prop(widget, "_MOTIF_WM_HINTS"), r"= 0x2, 0x0, 0x0")
        wait_for(lambda: self.x.outer_rect(widget)[:2] == (WIDTH - 456, 24), 10, "the widget's place")
        # As root the browser runs without its sandbox and says so in a 56-pixel bar over the
        # page: the widget grows by it, so that its gauges stay in sight.
        size = (432, 140 + (56 if os.geteuid() == 0 else 0))
        wait_for(lambda: self.x.outer_rect(widget)[2:] == size, 10, f"the widget at {size}")
        self.assertEqual(self.x.windows_of_class("quorvane-plus-widget"), [widget])
        wait_for(lambda: self.settings().get("widgetOn") is True, 10, "the widget's setting saved")

        # Quit from the menu: the program ends and takes its windows with it.
        self.menu(name).Event(5, "clicked", dbus.String("", variant_level=1), 0)
        self.assertEqual(self.program.wait_exit(15), 0)
        wait_for(lambda: self.x.window("Quorvane+") is None and self.x.window("Quorvane+ widget") is None,
                 15, "the windows to close")

    def notices(self):
        return [(str(c[2][3]), str(c[2][4])) for c in self.notifier.GetCalls() if c[1] == "Notify"]

    def test_closing_the_window_leaves_the_program_running_and_says_so(self):
        item = dbus.Interface(self.bus.get_object(self.item(), "/StatusNotifierItem"),
                              "org.kde.StatusNotifierItem")
        item.Activate(0, 0)
        wait_for(lambda: self.x.window("Quorvane+"), 30, "the app window")
        # The program looks for its window every 2 seconds: let one look see it open.
        time.sleep(2.5)
        self.notifier.ClearCalls()
        # As the window's close button would: the window manager asks it to close.
        self.x.run("wmctrl", "-F", "-c", "Quorvane+")
        wait_for(lambda: self.x.window("Quorvane+") is None, 15, "the window to close")
        still_here = ("Still here", "Quorvane+ keeps working from the icon next to the clock. "
                      "Click it to open the window again.")
        wait_for(lambda: still_here in self.notices(), 10, "the Still here notice")
        self.assertIsNone(self.program.proc.poll(), "closing the window never ends the program")
        self.assertEqual(self.program.request("GET", "/")[0], 200)

    def test_big_window_beside_the_panel_is_a_window_of_its_own(self):
        name = self.item()
        item = dbus.Interface(self.bus.get_object(name, "/StatusNotifierItem"), "org.kde.StatusNotifierItem")
        item.Activate(0, 0)
        app = wait_for(lambda: self.x.windows_of_class("quorvane-plus"), 30, "the app window")[0]
        panel = (WIDTH - 470 - 12, HEIGHT - 880 - 12, 470, 880)
        wait_for(lambda: self.x.outer_rect(app) == panel, 10, "the app window in its corner")

        # The big window, from the menu: centred at its own size, the panel left where it is.
        self.menu(name).Event(6, "clicked", dbus.String("", variant_level=1), 0)
        big = wait_for(lambda: self.x.windows_of_class("quorvane-plus-big"), 30, "the big window")[0]
        self.assertNotEqual(big, app)
        centred = ((WIDTH - 1100) // 2, (HEIGHT - 760) // 2, 1100, 760)
        wait_for(lambda: self.x.outer_rect(big) == centred, 15,
                 f"the big window centred (is at {self.x.outer_rect(big)})")
        self.assertEqual(self.x.outer_rect(app), panel)
        self.assertEqual(self.x.windows_of_class("quorvane-plus"), [app])

        # Asked again with the panel in front, it comes forward: no second one.
        active = lambda: int(self.x.run("xprop", "-root", "_NET_ACTIVE_WINDOW").split()[-1], 16)
        self.x.run("wmctrl", "-i", "-a", app)
        wait_for(lambda: active() == int(app, 16), 15, "the panel in front")
        self.menu(name).Event(6, "clicked", dbus.String("", variant_level=1), 0)
        wait_for(lambda: active() == int(big, 16), 15, "the big window brought forward")
        self.assertEqual(self.x.windows_of_class("quorvane-plus-big"), [big])

        # Closing the panel is noticed though the big window stays (the program looks
        # every 2 seconds: one look sees the panel first).
        time.sleep(2.5)
        self.notifier.ClearCalls()
        self.x.run("wmctrl", "-i", "-c", app)
        wait_for(lambda: not self.x.windows_of_class("quorvane-plus"), 15, "the panel to close")
        wait_for(lambda: any(t == "Still here" for t, _ in self.notices()), 10, "the Still here notice")
        self.assertEqual(self.x.windows_of_class("quorvane-plus-big"), [big])


if __name__ == "__main__":
    unittest.main()
