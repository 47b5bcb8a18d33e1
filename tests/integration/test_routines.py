"""Routines in the real program: its local clock put at 9:05 by a TZ offset, a store whose
dates come from a recorded week relative to that local today, suggestions in the state
document, answered both ways through the API and read back from settings.json."""
import datetime
import json
import os
import time
import unittest

from harness import Profile, Program, end_test_run, wait_for

APP_KEY = "qvroutine"
APP_NAME = "Qvroutine"

# A recorded week: (days before today, local hour, what happened). The boost at 9 on five
# of the last seven days makes a habit; the game at 20 on three does not; two clean-ups make
# the weekly clean; three network apps seen on three days each make the network routine.
WEEK = [
    (7, 9, ("boost", APP_KEY)), (6, 9, ("boost", APP_KEY)), (5, 10, ("boost", APP_KEY)),
    (4, 9, ("boost", APP_KEY)), (2, 9, ("boost", APP_KEY)), (1, 8, ("boost", APP_KEY)),
    (6, 20, ("boost", "qvgame")), (3, 20, ("boost", "qvgame")), (1, 20, ("boost", "qvgame")),
    (5, 15, ("clean",)), (2, 16, ("clean",)),
]
NET = {"/usr/bin/qvnet1": [12, 14, 13], "/usr/bin/qvnet2": [3, 4, 5], "/usr/bin/qvnet3": [7, 7, 7]}


def tz_for(local_time_of_day):
    """A POSIX TZ whose offset (in whole seconds) makes local time read local_time_of_day
    now, and the offset in seconds east of UTC."""
    now = datetime.datetime.now(datetime.timezone.utc)
    since_midnight = now.hour * 3600 + now.minute * 60 + now.second
    offset = (local_time_of_day - since_midnight) % 86400
    if offset > 12 * 3600:
        offset -= 86400
    sign = "-" if offset >= 0 else "+"  # POSIX counts west of UTC as positive
    a = abs(offset)
    return f"QVT{sign}{a // 3600:02d}:{a // 60 % 60:02d}:{a % 60:02d}", offset


class RoutinesTest(unittest.TestCase):
    def setUp(self):
        self.profile = Profile()
        self.program = None
        # 9:05:00 local: inside 9 AM's windows for a while, whatever the test's pace.
        self.tz, self.offset = tz_for(9 * 3600 + 5 * 60)
        self.profile.env["TZ"] = self.tz
        self.local_today = (datetime.datetime.now(datetime.timezone.utc) +
                            datetime.timedelta(seconds=self.offset)).date()

    def tearDown(self):
        end_test_run(self.program, [], self.profile)

    def date(self, days_before):
        return (self.local_today - datetime.timedelta(days=days_before)).isoformat()

    def local_unix(self, days_before, hour):
        """Unix seconds of a local date and hour in the program's zone."""
        d = self.local_today - datetime.timedelta(days=days_before)
        as_utc = datetime.datetime(d.year, d.month, d.day, hour, tzinfo=datetime.timezone.utc)
        return int(as_utc.timestamp()) - self.offset

    def write_store(self, extra=None):
        boost_days, names, cleans = {}, {}, []
        for back, hour, event in WEEK:
            if event[0] == "boost":
                boost_days.setdefault(event[1], {})[self.date(back)] = hour
                names[event[1]] = event[1].capitalize()
            else:
                cleans.append(self.local_unix(back, hour))
        routines = {
            "started": self.local_unix(10, 12),
            "boostDays": boost_days,
            "boostNames": names,
            "cleans": {"temp": cleans},
            "netPeak": {k: {self.date(i + 1): v for i, v in enumerate(vs)} for k, vs in NET.items()},
            "netNames": {k: os.path.basename(k) for k in NET},
        }
        routines.update(extra or {})
        os.makedirs(os.path.dirname(self.profile.settings_path), exist_ok=True)
        with open(self.profile.settings_path, "w") as f:
            json.dump({"autopilot": True, "routines": routines}, f)

    def saved_routines(self):
        try:
            with open(self.profile.settings_path) as f:
                return json.load(f).get("routines")
        except (OSError, ValueError):
            return None

    def start(self):
        self.program = Program(self.profile).wait_ready()
        return self.program

    def items(self, tab):
        return self.program.state(tab)["routines"]["items"]

    def test_learning_starts_at_the_first_step(self):
        p = self.start()
        started = wait_for(lambda: (self.saved_routines() or {}).get("started"))
        self.assertTrue(started, "the first routine step made no store")
        self.assertLess(abs(started - time.time()), 60)
        for tab in (None, "vram", "Disk", "network"):
            r = p.state(tab)["routines"]
            self.assertEqual((r["items"], r["ready"], r["day"]), ([], False, 1), tab)

    def test_suggestions_answered_yes_and_no(self):
        self.write_store()
        p = self.start()
        boost = p.state()["routines"]
        self.assertTrue(boost["ready"])
        self.assertEqual(boost["day"], 7)
        self.assertEqual(boost["items"], [{
            "id": "boost:" + APP_KEY, "state": "suggested",
            "title": APP_NAME + " gets busy around 9 AM most days",
            "detail": "Get ready for it and boost it the moment it starts, without waiting."}])
        disk = self.items("disk")
        self.assertEqual([(i["id"], i["state"]) for i in disk], [("disk:weekly", "suggested")])
        self.assertIn("temporary files Linux and apps leave behind", disk[0]["detail"])
        self.assertEqual([i["id"] for i in self.items("network")], ["network:unusual"])
        self.assertEqual(self.items("vram"), [])

        # Yes: on, stored, and at 9:05 the routine step says it is ready within its 30 s.
        reply = p.action("routine.answer", id="boost:" + APP_KEY, yes=True)
        self.assertEqual(reply, {"ok": True, "message": "Routine on – Autopilot does it from now on."})
        self.assertEqual([(i["id"], i["state"]) for i in self.items("boost")],
                         [("boost:" + APP_KEY, "on")])
        self.assertEqual(self.saved_routines()["decisions"], {"boost:" + APP_KEY: True})
        line = f"Ready for {APP_NAME}'s usual 9 AM run – it's boosted the moment it starts"

        def logged():
            return [a for a in p.state()["boost"]["autopilot"]["activity"] if a["text"] == line]
        seen = wait_for(logged, timeout=90, every=1)
        self.assertEqual(len(seen), 1, p.state()["boost"]["autopilot"]["activity"])
        self.assertEqual(seen[0]["icon"], "clock")
        self.assertRegex(seen[0]["time"], r"^9:0[5-9] AM$")
        self.assertEqual(self.saved_routines()["done"], {"boost:" + APP_KEY: self.date(0)})

        # No: gone from the page, stored as declined.
        reply = p.action("routine.answer", id="disk:weekly", yes=False)
        self.assertEqual(reply, {"ok": True, "message": "Routine turned off."})
        self.assertEqual(self.items("disk"), [])
        self.assertEqual(self.saved_routines()["decisions"],
                         {"boost:" + APP_KEY: True, "disk:weekly": False})

        # "Stop" on the routine that is on is a "no" as well.
        p.action("routine.answer", id="boost:" + APP_KEY, yes=False)
        self.assertEqual(self.items("boost"), [])

    def test_bad_answers_store_nothing(self):
        self.write_store()
        p = self.start()
        for body in ({"yes": True}, {"id": 7, "yes": True}, {"id": "x" * 100000, "yes": True},
                     {"id": "boost:" + "a" * 100000, "yes": True}, {"id": "banana", "yes": False}):
            reply = p.action("routine.answer", **body)
            self.assertTrue(reply["ok"], body)
        self.assertNotIn("decisions", self.saved_routines() or {})
        self.assertEqual(p.state()["routines"]["items"][0]["state"], "suggested")


if __name__ == "__main__":
    unittest.main()
