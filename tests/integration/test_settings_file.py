"""A damaged settings file never stops the program; the next change rewrites it whole."""
import json
import os
import unittest

from harness import VERSION, Profile, Program

BAD_FILES = {
    "empty": b"",
    "truncated": b'{"autopilot": false, "heatLimitC": 8',
    "not an object": b"[true, false]",
    "wrong types": b'{"autopilot": "yes", "heatLimitC": "hot", "knownNetApps": 5, "learned": []}',
    "binary garbage": bytes(range(256)) * 64,
    "huge": b'{"x": "' + b"a" * (16 << 20) + b'"}',
    "deep nesting": b"[" * 100000 + b"]" * 100000,
}


class SettingsFileTest(unittest.TestCase):
    def test_damaged_files(self):
        for name, content in BAD_FILES.items():
            with self.subTest(name):
                profile = Profile()
                try:
                    os.makedirs(os.path.dirname(profile.settings_path), exist_ok=True)
                    with open(profile.settings_path, "wb") as f:
                        f.write(content)
                    p = Program(profile).wait_ready(20)
                    try:
                        self.assertEqual(p.state()["version"], VERSION)
                        self.assertTrue(p.action("setting.set", key="keepAwake", value=False)["ok"])
                        with open(profile.settings_path) as f:
                            saved = json.load(f)
                        self.assertIs(saved["keepAwake"], False)
                        self.assertIs(saved["autopilot"], True)
                        self.assertEqual(saved["heatLimitC"], 95)
                        self.assertEqual(saved["knownNetApps"], {})
                    finally:
                        p.stop()
                finally:
                    profile.cleanup()

    def test_saved_values_are_loaded_at_start(self):
        profile = Profile()
        try:
            p = Program(profile).wait_ready()
            p.action("setting.set", key="autopilot", value=False)
            p.stop()
            with open(profile.settings_path) as f:
                self.assertIs(json.load(f)["autopilot"], False)
            p = Program(profile).wait_ready()
            try:
                p.action("setting.set", key="keepAwake", value=False)
                with open(profile.settings_path) as f:
                    saved = json.load(f)
                self.assertIs(saved["autopilot"], False)
                self.assertIs(saved["keepAwake"], False)
            finally:
                p.stop()
        finally:
            profile.cleanup()


if __name__ == "__main__":
    unittest.main()
