"""The state document and the actions over HTTP, as the page uses them: a boost of a real
busy program read back from the Boost section, every setting changed and read from
settings.json, refusals with their exact texts, and hostile parameters."""
import json
import os
import re
import shutil
import signal
import subprocess
import time
import unittest
import urllib.parse

from harness import BUSY_COPIES, VERSION, Profile, Program, end_test_run, wait_for

# A copy of a program that only burns processor time, under a name no other process has.
# A user with no account (not a system one) standing for the desktop user.
DESKTOP_UID = 61234
BUSY_NAME = "qvstatebusy"
BUSY_TITLE = "Qvstatebusy"
CLOSE_NAME = "qvclosetarget"
TIME_RE = re.compile(r"^(1[0-2]|[1-9]):[0-5][0-9] (AM|PM)$")


def saved_settings(profile):
    with open(profile.settings_path) as f:
        return json.load(f)


def write_settings(profile, settings):
    os.makedirs(os.path.dirname(profile.settings_path), exist_ok=True)
    with open(profile.settings_path, "w") as f:
        json.dump(settings, f)


class StateAndActionsTest(unittest.TestCase):
    def setUp(self):
        self.profile = Profile()
        self.children = []
        self.program = None

    def tearDown(self):
        end_test_run(self.program, self.children, self.profile)

    def start(self):
        self.program = Program(self.profile).wait_ready()
        return self.program

    def copy_of(self, tool, name):
        exe = os.path.join(self.profile.root, name)
        shutil.copy(shutil.which(tool), exe)
        return exe

    def test_boost_of_a_busy_program_read_back_from_the_boost_section(self):
        # Autopilot off, so that the Boost button starts the boost; the strong preference
        # makes the test's program the target even on a machine with other busy programs.
        write_settings(self.profile, {"autopilot": False,
                                      "learned": {BUSY_NAME: {"name": BUSY_TITLE, "picked": 10}}})
        exe = self.copy_of("yes", BUSY_NAME)
        uid = None
        if os.geteuid() == 0:
            # Run as root, the program serves the desktop user's apps (as sudo names that
            # user), never root's own: the busy copies run as such a user.
            uid = DESKTOP_UID
            os.chmod(self.profile.root, 0o755)
            self.profile.env["SUDO_UID"] = str(uid)
        for _ in range(BUSY_COPIES):
            self.children.append(self.profile.spawn([exe], uid=uid, stdout=subprocess.DEVNULL))
        p = self.start()

        def target():
            t = p.state().get("boost", {}).get("target")
            return t if t and t["key"] == BUSY_NAME and t["working"] else None
        t = wait_for(target, 30)
        self.assertTrue(t, p.state()["boost"].get("target"))
        self.assertEqual(t["name"], BUSY_TITLE)
        self.assertEqual(t["manual"], False)
        self.assertEqual(t["processes"], len(self.children))
        self.assertEqual(t["icon"], "/api/icon?t=" + p.token + "&path=" +
                         urllib.parse.quote_plus(exe, safe=""))
        self.assertRegex(t["runsOn"], r"^App( on the CPU|, watching what it uses…)$")

        self.assertEqual(p.action("boost.toggle"), {"ok": True, "message": ""})
        b = p.state()["boost"]
        self.assertIs(b["active"], True)
        self.assertIs(b["auto"], False)
        self.assertEqual(b["autopilot"]["status"], "Boosting")
        self.assertEqual(b["autopilot"]["now"][0], {
            "icon": "bolt",
            "text": BUSY_TITLE + " has High priority and runs at full speed (no Efficiency mode)"})
        self.assertIn({"icon": "moon", "text": "Turns off by itself after 2 minutes of idle"},
                      b["autopilot"]["now"])
        line = b["autopilot"]["activity"][0]
        self.assertEqual(line["icon"], "bolt")
        self.assertTrue(line["text"].startswith("Boosted " + BUSY_TITLE + ": "), line)
        self.assertRegex(line["time"], TIME_RE)
        today = b["autopilot"]["today"]
        self.assertEqual(today["boosts"], 1)
        self.assertEqual(today["minutes"], 0)
        self.assertEqual(b["settings"]["forApp"], BUSY_TITLE)
        learned = {row["key"]: row for row in b["autopilot"]["learned"]}
        self.assertEqual(learned[BUSY_NAME]["boosts"], 1)

        # What the target works on, chosen by the user and kept for it.
        self.assertEqual(p.action("workload.set", value="gpu"), {"ok": True, "message": ""})
        b = p.state()["boost"]
        self.assertEqual(b["workloadChoice"], "gpu")
        self.assertEqual(b["target"]["runsOn"], "App on the GPU (set by you)")
        self.assertEqual(saved_settings(self.profile)["learned"][BUSY_NAME]["prefs"],
                         {"workload": "gpu"})
        self.assertEqual(p.action("workload.set", value="GPU"), {"ok": True, "message": ""})
        self.assertEqual(p.state()["boost"]["workloadChoice"], "gpu")

        # Long enough a boost for its time to count in whole seconds.
        time.sleep(1.2)
        self.assertEqual(p.action("boost.toggle"), {"ok": True, "message": ""})
        b = p.state()["boost"]
        self.assertIs(b["active"], False)
        self.assertEqual(b["autopilot"]["activity"][0]["icon"], "power")
        self.assertEqual(b["autopilot"]["activity"][0]["text"], "Boost off for " + BUSY_TITLE)
        self.assertEqual(b["autopilot"]["status"], "Off")
        self.assertEqual(b["autopilot"]["now"][0]["icon"], "pause")
        self.assertEqual(b["settings"]["forApp"], "")
        saved = saved_settings(self.profile)
        self.assertEqual(saved["stats"]["boosts"], 1)
        self.assertGreater(saved["stats"]["boostSeconds"], 1)
        self.assertEqual(b["autopilot"]["today"]["boosts"], 1)
        self.assertEqual(b["autopilot"]["today"]["calmed"], saved["stats"]["appsCalmed"])

        # The user's own pick of the target, learned in the file.
        self.assertEqual(p.action("target.choose", key=BUSY_NAME), {"ok": True, "message": ""})
        self.assertIs(p.state()["boost"]["target"]["manual"], True)
        self.assertEqual(saved_settings(self.profile)["learned"][BUSY_NAME]["picked"], 11)
        self.assertEqual(p.action("target.choose", key=""), {"ok": True, "message": ""})
        self.assertIs(p.state()["boost"]["target"]["manual"], False)

    def test_every_setting_reaches_settings_json(self):
        p = self.start()
        booleans = ["autopilot", "autoOff", "pauseHelpers", "keepAwake", "powerMode",
                    "gpuPreference", "netAlerts", "learnRestarts", "matchWallpaper"]
        for name in booleans:
            for value in (False, True):
                with self.subTest(name=name, value=value):
                    self.assertEqual(p.action("setting.set", key=name, value=value),
                                     {"ok": True, "message": ""})
                    self.assertIs(saved_settings(self.profile)[name], value)
        activity = p.state()["boost"]["autopilot"]["activity"]
        self.assertEqual([(a["icon"], a["text"]) for a in activity[-2:]],
                         [("wand", "Autopilot on"), ("pause", "Autopilot off")])

        self.assertEqual(p.action("setting.set", key="heatLimit", value=80), {"ok": True, "message": ""})
        self.assertEqual(saved_settings(self.profile)["heatLimitC"], 80)
        self.assertEqual(p.state()["boost"]["settings"]["heatLimit"], 80)
        for bad in (69, 105.5, "80", None, True):
            with self.subTest(heatLimit=bad):
                self.assertEqual(p.action("setting.set", key="heatLimit", value=bad),
                                 {"ok": False, "message": "Pick between 70° and 105°"})
                self.assertEqual(saved_settings(self.profile)["heatLimitC"], 80)

        for value, off in ((False, True), (True, False), ("yes", True)):
            self.assertEqual(p.action("setting.set", key="autoUpdate", value=value),
                             {"ok": True, "message": ""})
            self.assertIs(saved_settings(self.profile)["autoUpdateOff"], off)

        before = saved_settings(self.profile)
        for name, value, reply in (
                ("startWithWindows", True, {"ok": True, "message": ""}),
                ("startWithWindows", "on", {"ok": True, "message": ""}),
                ("noSuchSetting", True, {"ok": True, "message": ""}),
                ("noSuchSetting", 3, {"ok": False, "message": "Bad value"}),
                ("autopilot", "true", {"ok": False, "message": "Bad value"}),
                ("keepAwake", 1, {"ok": False, "message": "Bad value"}),
                ("KeepAwake", False, {"ok": True, "message": ""})):
            with self.subTest(name=name, value=value):
                self.assertEqual(p.action("setting.set", key=name, value=value), reply)
        self.assertEqual(saved_settings(self.profile), before, "nothing else changed")
        self.assertIs(p.state()["startWithWindows"], False)

        self.assertEqual(p.action("learn.forget"), {
            "ok": True,
            "message": "Autopilot forgot what it learned – it starts learning this PC again."})
        saved = saved_settings(self.profile)
        self.assertEqual(saved["learned"], {})
        self.assertEqual(saved["startupApps"], {})
        self.assertEqual(p.action("learn.resetApp", key="nothing"), {
            "ok": True, "message": "Back to your usual settings for this app."})

    def test_state_document_and_tabs(self):
        p = self.start()
        doc = p.state()
        self.assertEqual(sorted(doc), ["boost", "install", "isAdmin", "matchWallpaper", "platform",
                                       "routines", "startWithWindows", "theme", "update",
                                       "version", "whatsNew", "widgetOn"])
        # No desktop here says light or dark: the page follows the browser, untinted.
        self.assertEqual(doc["theme"], {"dark": None, "background": "", "card": ""})
        self.assertEqual(doc["version"], VERSION)
        self.assertIsNone(doc["whatsNew"])
        self.assertIs(doc["isAdmin"], os.geteuid() == 0)
        self.assertEqual(doc["platform"], {"name": "linux", "system": "Linux", "recycleBin": "Trash",
                                           "fileExplorer": "the file manager",
                                           "firewall": "the firewall",
                                           "startMenu": "the applications menu",
                                           "helpers": "Dropbox, Nextcloud, file search"})
        g = doc["boost"]["gauges"]
        self.assertRegex(g["cpuDetail"], r"^\d+ cores$")
        self.assertRegex(g["memDetail"], r"^\d+/\d+ GB$")
        self.assertRegex(g["diskHelp"], r"^\d+ GB free on /$")
        self.assertEqual(g["tempHelp"], "Temperature Linux reports for the PC's main thermal zone "
                                        "(close to the CPU's). Many PCs don't report it.")
        self.assertNotIn("boost", p.state("network"))
        self.assertNotIn("boost", p.state("disk"))
        self.assertIn("boost", p.state("Network"))
        self.assertIn("boost", p.state("boost"))

    def test_app_close_asks_the_program_to_end(self):
        exe = self.copy_of("sleep", CLOSE_NAME)
        child = self.profile.spawn([exe, "300"])
        self.children.append(child)
        p = self.start()
        self.assertEqual(p.action("app.close", key="qvnosuchapp"),
                         {"ok": False, "message": "That app isn't running any more."})
        reply = wait_for(lambda: p.action("app.close", key=CLOSE_NAME)["ok"], timeout=15)
        self.assertTrue(reply)
        self.assertEqual(child.wait(10), -signal.SIGTERM)

    def test_program_actions_on_linux(self):
        p = self.start()
        self.assertEqual(p.action("app.restartAdmin"), {
            "ok": False,
            "message": "Restarting as administrator isn't available on Linux – run Quorvane+ "
                       "with the rights it needs instead."})
        for page in ("ms-settings:powersleep", "ms-settings:windowsdefender", "notepad.exe"):
            self.assertEqual(p.action("app.openSettings", page=page), {"ok": True, "message": ""})
        path = os.path.join(self.profile.root, "shown.txt")
        open(path, "w").close()
        self.assertEqual(p.action("file.reveal", path=path), {"ok": True, "message": ""})
        self.assertEqual(p.action("Boost.toggle"), {"ok": False, "message": "Unknown action"})
        self.assertEqual(p.action("disk.Scan", path="/"), {"ok": False, "message": "Unknown action"})
        self.assertEqual(p.state()["version"], VERSION, "still running")

    def test_hostile_parameters_change_nothing(self):
        p = self.start()
        p.action("setting.set", key="keepAwake", value=False)
        # The routines' store is made by the first tick's step, which may come late on a
        # loaded machine: once it is there, nothing else is written on its own.
        self.assertTrue(wait_for(lambda: "routines" in saved_settings(self.profile), 30))
        before = saved_settings(self.profile)
        big = "x" * 1_000_000
        values = [None, 0, 1e308, -1, "42", True, [], {}, big, "a\u0000b",
                  "../../../../etc/passwd", "--help"]
        expected = {
            ("target.choose", "key"): {"ok": True, "message": ""},
            ("workload.set", "value"): {"ok": True, "message": ""},
            ("learn.resetApp", "key"): {"ok": True, "message": "Back to your usual settings for this app."},
            ("app.close", "key"): {"ok": False, "message": "That app isn't running any more."},
            ("app.openSettings", "page"): {"ok": True, "message": ""},
        }
        for (action, param), reply in expected.items():
            for value in values:
                with self.subTest(action=action, value=str(value)[:20]):
                    self.assertEqual(p.action(action, **{param: value}), reply)
        for value in values:
            if value is True:
                continue
            with self.subTest(setting="keepAwake", value=str(value)[:20]):
                self.assertEqual(p.action("setting.set", key="keepAwake", value=value),
                                 {"ok": False, "message": "Bad value"})
            with self.subTest(setting="heatLimit", value=str(value)[:20]):
                self.assertEqual(p.action("setting.set", key="heatLimit", value=value),
                                 {"ok": False, "message": "Pick between 70° and 105°"})
        self.assertEqual(saved_settings(self.profile), before)
        # A body that is no JSON object, and one over the size limit, are refused whole.
        status, _, body = p.api("/api/action", method="POST", body='{"action": "boost.toggle"')
        self.assertEqual((status, json.loads(body)), (200, {"ok": False, "message": "Bad request"}))
        status, _, _ = p.api("/api/action", method="POST",
                             body=json.dumps({"action": "target.choose", "key": "x" * (2 << 20)}))
        self.assertEqual(status, 413)
        self.assertIs(p.state()["boost"]["active"], False)


if __name__ == "__main__":
    unittest.main()
