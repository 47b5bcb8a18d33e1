"""The program and a fake Ollama on 127.0.0.1:11434, started through a fake `ollama` program on
the profile's PATH: speed settings applied from the page restart Ollama with exactly the built
environment and land in the user's environment.d file; bad settings change nothing; the page
keeps its answers while Ollama hangs."""
import json
import os
import sys
import subprocess
import unittest

from harness import Profile, Program, end_test_run, port_free, wait_for

FAKE = os.path.join(os.path.dirname(__file__), "..", "fakes", "fake_ollama.py")
INSTALLED = [{"name": "llama3.1:8b", "size": 4920733696, "params": "8.0B", "quant": "Q4_K_M"}]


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
        # The interpreter named directly, so that the process keeps the name "ollama" (through
        # /usr/bin/env it would take python's).
        with open(FAKE) as src, open(self.ollama, "w") as dst:
            dst.write("#!" + os.path.realpath(sys.executable) + "\n" + src.read().split("\n", 1)[1])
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


if __name__ == "__main__":
    unittest.main()
