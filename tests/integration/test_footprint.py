"""What the idle program keeps mapped: talking to a local Ollama over plain http loads no
HTTPS library (libcurl and its TLS stack come only with the first https address)."""
import os
import subprocess
import sys
import unittest

from harness import Profile, Program, end_test_run, port_free, wait_for

FAKE = os.path.join(os.path.dirname(__file__), "..", "fakes", "fake_ollama.py")
ONLY_ON_DEMAND = ("libcurl", "libssl", "libcrypto.so", "libgnutls")


def mapped_files(pid):
    with open(f"/proc/{pid}/maps") as f:
        return {line.split()[5] for line in f if len(line.split()) >= 6}


class FootprintTest(unittest.TestCase):
    def setUp(self):
        if not port_free(11434):
            self.fail("127.0.0.1:11434 is taken: the fake Ollama needs it (is a real Ollama running?)")
        self.profile = Profile()
        self.children = []
        self.program = None
        bin_dir = os.path.join(self.profile.root, "bin")
        os.makedirs(bin_dir)
        ollama = os.path.join(bin_dir, "ollama")
        python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
        with open(FAKE) as src, open(ollama, "w") as dst:
            dst.write("#!" + os.path.realpath(python) + "\n" + src.read().split("\n", 1)[1])
        os.chmod(ollama, 0o755)
        config = os.path.join(self.profile.root, "ollama.json")
        with open(config, "w") as f:
            f.write('{"installed": [{"name": "m:1b", "size": 1000, "params": "1B", "quant": "Q4"}],'
                    ' "loaded": []}')
        env = self.profile.env
        env["PATH"] = bin_dir + ":" + env.get("PATH", "/usr/bin:/bin")
        env["FAKE_OLLAMA_CONFIG"] = config
        self.children.append(self.profile.spawn([ollama, "serve"], env=env, stdout=subprocess.DEVNULL))
        self.assertTrue(wait_for(lambda: not port_free(11434), timeout=20), "the fake Ollama did not start")

    def tearDown(self):
        end_test_run(self.program, self.children, self.profile)
        wait_for(lambda: port_free(11434), timeout=20)

    def test_talking_to_ollama_loads_no_https_library(self):
        self.program = Program(self.profile).wait_ready()

        def models():
            o = (self.program.state("boost").get("boost") or {}).get("ollama") or {}
            return o.get("running") and o.get("models")

        # First: the program did fetch from Ollama over http, so the check below means something.
        self.assertEqual(wait_for(models, timeout=20), ["m:1b"], "the program never saw the fake Ollama")
        files = mapped_files(self.program.proc.pid)
        self.assertTrue(any("libc.so" in f for f in files), files)  # the list is the program's
        loaded = sorted(f for f in files if any(name in f for name in ONLY_ON_DEMAND))
        self.assertEqual(loaded, [])


if __name__ == "__main__":
    unittest.main()
