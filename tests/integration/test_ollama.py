"""The program and a fake Ollama on 127.0.0.1:11434, started through a fake `ollama` program on
the profile's PATH: speed settings applied from the page restart Ollama with exactly the built
environment and land in the user's environment.d file; bad settings change nothing; the page
keeps its answers while Ollama hangs or answers badly, and the program asks again; a busy
Ollama gets no model loaded ahead of time."""
import json
import os
import shutil
import sys
import subprocess
import time
import unittest

from harness import BUSY_COPIES, Profile, Program, end_test_run, port_free, wait_for

FAKE = os.path.join(os.path.dirname(__file__), "..", "fakes", "fake_ollama.py")
INSTALLED = [{"name": "llama3.1:8b", "size": 4920733696, "params": "8.0B", "quant": "Q4_K_M"}]


DESKTOP_UID = 61234


def requests_since(config, path, since):
    """How many requests for path the fake logged at or after since."""
    try:
        with open(config + ".log") as f:
            return sum(1 for line in f if line.strip() and (lambda r: r["path"] == path and r["time"] >= since)(json.loads(line)))
    except OSError:
        return 0


def starts(config):
    try:
        with open(config + ".starts") as f:
            return [json.loads(line) for line in f if line.strip()]
    except OSError:
        return []


class OllamaTest(unittest.TestCase):
    def setUp(self):
        if not port_free(11434):
            self.fail("127.0.0.1:11434 is taken: the fake Ollama needs it (is a real Ollama running?)")
        self.profile = Profile()
        self.children = []
        self.program = None
        bin_dir = os.path.join(self.profile.root, "bin")
        os.makedirs(bin_dir)
        self.ollama = os.path.join(bin_dir, "ollama")
        # The system's interpreter (another user may run it), named directly, so that the process keeps the name "ollama" (through
        # /usr/bin/env it would take python's).
        python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
        with open(FAKE) as src, open(self.ollama, "w") as dst:
            dst.write("#!" + os.path.realpath(python) + "\n" + src.read().split("\n", 1)[1])
        os.chmod(self.ollama, 0o755)
        self.config = os.path.join(self.profile.root, "ollama.json")
        self.write_config({"installed": INSTALLED, "loaded": []})
        env = self.profile.env
        env["PATH"] = bin_dir + ":" + env.get("PATH", "/usr/bin:/bin")
        env["FAKE_OLLAMA_CONFIG"] = self.config
        env["OLLAMA_DEBUG"] = "1"             # replaced by the settings
        env["ollama_host"] = "127.0.0.1:11434"  # the user's address survives, in any case

    def tearDown(self):
        # Ending the namespace also ends the Ollama the program started in it.
        end_test_run(self.program, self.children, self.profile)
        wait_for(lambda: port_free(11434), timeout=20)

    def write_config(self, c):
        with open(self.config, "w") as f:
            json.dump(c, f)

    def start_ollama(self):
        self.children.append(self.profile.spawn([self.ollama, "serve"], env=self.profile.env,
                                                stdout=subprocess.DEVNULL))
        self.assertTrue(wait_for(lambda: not port_free(11434), timeout=20), "the fake Ollama did not start")

    def ollama_state(self):
        return (self.program.state("boost").get("boost") or {}).get("ollama")

    def test_applied_settings_restart_ollama_with_exactly_the_built_environment(self):
        self.start_ollama()
        self.program = Program(self.profile).wait_ready()
        o = wait_for(lambda: (self.ollama_state() or {}).get("running") and self.ollama_state(), timeout=20)
        self.assertTrue(o, "the program never saw the fake Ollama")
        self.assertEqual(o["models"], ["llama3.1:8b"])
        settings = {"keepAlive": "30m", "flashAttention": True, "smallerCache": True,
                    "oneModel": True, "contextLength": 8192}
        self.assertEqual(self.program.action("ollama.apply", settings=settings), {"ok": True, "message": ""})
        self.assertTrue(wait_for(lambda: len(starts(self.config)) == 2, timeout=40), "Ollama was not restarted")
        second = starts(self.config)[1]
        self.assertEqual(second["args"], ["serve"])
        env = second["env"]
        for name, value in [("OLLAMA_KEEP_ALIVE", "30m"), ("OLLAMA_FLASH_ATTENTION", "1"),
                            ("OLLAMA_KV_CACHE_TYPE", "q8_0"), ("OLLAMA_MAX_LOADED_MODELS", "1"),
                            ("OLLAMA_NUM_PARALLEL", "1"), ("OLLAMA_CONTEXT_LENGTH", "8192"),
                            ("ollama_host", "127.0.0.1:11434")]:
            self.assertEqual(env.get(name), value, name)
        self.assertNotIn("OLLAMA_DEBUG", env)
        # The first server was ended; the new one answers and the restart is over.
        self.children[0].wait(timeout=20)
        o = wait_for(lambda: (lambda s: s if s and s["running"] and not s["restarting"] else None)(self.ollama_state()),
                     timeout=40)
        self.assertTrue(o)
        self.assertEqual(o["settings"], settings)
        self.assertTrue(o["manual"])
        path = os.path.join(self.profile.env["XDG_CONFIG_HOME"], "environment.d", "50-quorvane-ollama.conf")
        with open(path) as f:
            self.assertEqual(f.read(), "# Ollama's speed settings, written by Quorvane+.\n"
                                       "OLLAMA_KEEP_ALIVE=30m\nOLLAMA_FLASH_ATTENTION=1\n"
                                       "OLLAMA_KV_CACHE_TYPE=q8_0\nOLLAMA_MAX_LOADED_MODELS=1\n"
                                       "OLLAMA_NUM_PARALLEL=1\nOLLAMA_CONTEXT_LENGTH=8192\n")
        self.assertEqual(os.listdir(os.path.dirname(path)), ["50-quorvane-ollama.conf"])

    def test_bad_settings_write_and_restart_nothing(self):
        self.start_ollama()
        self.program = Program(self.profile).wait_ready()
        self.assertTrue(wait_for(lambda: (self.ollama_state() or {}).get("running"), timeout=20))
        for settings in [None, "x", [], {"contextLength": 8192.5}, {"contextLength": 1e20},
                         {"flashAttention": "yes"}, {"keepAlive": "x" * 1_000_000},
                         {"keepAlive": "5m\nOLLAMA_HOST=0.0.0.0"}]:
            with self.subTest(settings=str(settings)[:30]):
                self.assertEqual(self.program.action("ollama.apply", settings=settings),
                                 {"ok": False, "message": "Bad settings"})
        self.assertEqual(self.program.action("ollama.apply"), {"ok": False, "message": "Bad settings"})
        for action in ("ollama.test", "ollama.unload"):
            self.assertEqual(self.program.action(action, model=""), {"ok": True, "message": ""})
        self.assertEqual(len(starts(self.config)), 1)
        self.assertFalse(os.path.exists(os.path.join(self.profile.env["XDG_CONFIG_HOME"], "environment.d")))
        with open(self.config + ".log") as f:
            self.assertNotIn("/api/generate", f.read())
        self.assertFalse(self.ollama_state()["manual"])

    def test_the_page_keeps_answering_while_ollama_hangs(self):
        uid = None
        if os.geteuid() == 0:  # as root the program watches the desktop user's apps
            uid = DESKTOP_UID
            self.profile.env["SUDO_UID"] = str(DESKTOP_UID)
        self.write_config({"installed": INSTALLED, "loaded": [],
                           "modes": {"/api/version": "hang", "/api/tags": "hang"}})
        self.start_ollama()
        self.program = Program(self.profile).wait_ready()
        # The program asked (so it met the hanging server) ...
        self.assertTrue(wait_for(lambda: os.path.exists(self.config + ".log"), timeout=20))
        # ... and every state request still answers, with Ollama seen as not running.
        self.assertTrue(wait_for(self.ollama_state, timeout=20))
        for _ in range(10):
            doc = self.program.state("vram")
            self.assertIn("vram", doc)
            self.assertFalse(doc["vram"]["ollamaRunning"])
        self.assertFalse(self.ollama_state()["running"])
        # The tick goes on meanwhile: an app started now is seen and offered.
        self.assertTrue(wait_for(lambda: requests_since(self.config, "/api/version", 0) >= 2, timeout=20),
                        "the program asked the hanging Ollama again")
        os.chmod(self.profile.root, 0o755)
        busy = os.path.join(self.profile.root, "qvtickwatch")
        shutil.copy(shutil.which("yes"), busy)
        self.children += [self.profile.spawn([busy], uid=uid, stdout=subprocess.DEVNULL)
                          for _ in range(BUSY_COPIES)]
        offered = lambda: any(c["name"].lower() == "qvtickwatch"
                              for c in self.program.state("boost")["boost"]["choices"])
        self.assertTrue(wait_for(offered, timeout=20), self.program.state("boost")["boost"]["choices"])


    def test_bad_answers_count_as_no_answer_and_are_asked_again(self):
        """Each misbehaviour in turn, on the running pair: the program keeps polling (two
        requests for the path after the change), the page answers, and it recovers after."""
        self.write_config({"installed": INSTALLED, "loaded": [], "modes": {"/api/tags": "huge"}})
        self.start_ollama()
        self.program = Program(self.profile).wait_ready()
        # The model list first, while the program knows no models (it asks on every poll then).
        for mode in ("huge", "short", "wrongtypes"):
            with self.subTest(path="/api/tags", mode=mode):
                since = time.time()
                self.write_config({"installed": INSTALLED, "loaded": [], "modes": {"/api/tags": mode}})
                self.assertTrue(wait_for(lambda: requests_since(self.config, "/api/tags", since) >= 2, timeout=40),
                                "the program stopped asking for the model list")
                o = self.ollama_state()
                self.assertTrue(o["running"])
                self.assertEqual(o["models"], [])
                self.assertIn("vram", self.program.state("vram"))
        for mode in ("trickle", "huge", "short", "wrongtypes"):
            with self.subTest(path="/api/version", mode=mode):
                since = time.time()
                self.write_config({"installed": INSTALLED, "loaded": [], "modes": {"/api/version": mode}})
                self.assertTrue(wait_for(lambda: requests_since(self.config, "/api/version", since) >= 2, timeout=40),
                                "the program stopped polling")
                self.assertTrue(wait_for(lambda: not self.ollama_state()["running"], timeout=20))
                self.assertFalse(self.program.state("vram")["vram"]["ollamaRunning"])
        self.write_config({"installed": INSTALLED, "loaded": []})
        o = wait_for(lambda: (lambda s: s if s["running"] and s["models"] else None)(self.ollama_state()), timeout=40)
        self.assertTrue(o, "the program did not see Ollama answer properly again")
        self.assertEqual(o["models"], ["llama3.1:8b"])

    def test_a_busy_ollama_gets_no_model_loaded_ahead_of_time(self):
        # Run as root, the program watches the desktop user's apps: Ollama's work runs as that
        # user, in a copy of `yes` named ollama (Ollama's busy runner process; the fake server
        # itself is a python program, grouped apart).
        uid = None
        if os.geteuid() == 0:
            uid = DESKTOP_UID
            self.profile.env["SUDO_UID"] = str(DESKTOP_UID)
        os.makedirs(os.path.join(self.profile.root, "runner"))
        for folder in (self.profile.root, os.path.join(self.profile.root, "runner")):
            os.chmod(folder, 0o755)
        runner = os.path.join(self.profile.root, "runner", "ollama")
        shutil.copy(shutil.which("yes"), runner)
        self.profile.write_settings({"autopilot": True, "lastOllamaModel": "llama3.1:8b"})
        self.start_ollama()
        # Several, so that it stays busy on a loaded machine too (the rule is 3 % of all cores).
        busy = [self.profile.spawn([runner], uid=uid, stdout=subprocess.DEVNULL) for _ in range(BUSY_COPIES)]
        self.children += busy
        self.program = Program(self.profile).wait_ready()
        # The program sees Ollama running and busy ...
        self.assertTrue(wait_for(lambda: (lambda o: o and o["running"] and o["cpu"] >= 10)(self.ollama_state()),
                                 timeout=30), self.ollama_state())
        # ... and for longer than the nine idle seconds after which it would load the model,
        # loads nothing.
        seen = time.monotonic()
        while time.monotonic() - seen < 15:
            self.assertEqual(requests_since(self.config, "/api/generate", 0), 0, "a model was loaded while Ollama was busy")
            time.sleep(0.5)
        # Once Ollama rests, the model is loaded ahead of time.
        for p in busy:
            p.kill()
            p.wait()
        self.assertTrue(wait_for(lambda: requests_since(self.config, "/api/generate", 0) >= 1, timeout=40),
                        "the model was not loaded once Ollama rested")


if __name__ == "__main__":
    unittest.main()
