"""The watch over the system's start-up on Windows' own calls: the Windows test program runs
in a time namespace where the system started moments ago, with a Wine prefix of its own so
that its wineserver starts there too and GetTickCount64 reads the namespace's time."""
import os
import shutil
import subprocess
import tempfile
import unittest

from wine_tools import WINE, WINESERVER

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
EXE = os.path.join(ROOT, "build", "windows", "windows_tests.exe")



def in_time_namespace(boot_seconds, command, env, timeout):
    """Runs command (a shell line) where the system started boot_seconds ago."""
    with open("/proc/uptime") as f:
        offset = str(int(boot_seconds - float(f.read().split()[0])))
    return subprocess.run(["unshare", "--time", "--fork", "--boottime", offset, "--monotonic",
                           offset, "--", "sh", "-c", command], env=env, timeout=timeout,
                          stdin=subprocess.DEVNULL, capture_output=True)


class RestartWatchUnderWine(unittest.TestCase):
    def setUp(self):
        why = None
        if not (WINE and WINESERVER and os.path.exists(EXE)):
            why = f"needs wine ({WINE or 'not found'}) and the Windows tests ({EXE})"
        elif os.geteuid() != 0:
            why = "making a time namespace needs root"
        if why:
            # In CI scripts/setup installs wine, the build makes the tests and they run as root.
            if os.environ.get("CI") == "true":
                self.fail("CI lacks what this test needs: " + why)
            self.skipTest(why)
        self.prefix = tempfile.mkdtemp(prefix="quorvane-wine-restart-")
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEARCH="win64", WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        made = in_time_namespace(20, f'"{WINE}" wineboot -i; "{WINESERVER}" -w', self.env, 300)
        self.assertTrue(os.path.exists(os.path.join(self.prefix, "system.reg")),
                        made.stdout.decode(errors="replace") + made.stderr.decode(errors="replace"))

    def tearDown(self):
        subprocess.run([WINESERVER, "-k"], env=self.env, capture_output=True)
        shutil.rmtree(self.prefix, ignore_errors=True)

    def run_watch(self, boot_seconds):
        env = dict(self.env, QUORVANE_BOOT_SECONDS=str(boot_seconds))
        done = in_time_namespace(
            boot_seconds,
            f'"{WINE}" "{EXE}" --gtest_filter=RestartWatchWine.*; s=$?; "{WINESERVER}" -k; exit $s',
            env, 400)
        out = done.stdout.decode(errors="replace") + done.stderr.decode(errors="replace")
        self.assertEqual(done.returncode, 0, out)
        self.assertIn("[  PASSED  ] 1 test", out)
        return out

    def test_calmed_then_given_back_at_quit(self):
        self.run_watch(20)

    def test_calmed_until_the_watch_ends(self):
        self.run_watch(650)


if __name__ == "__main__":
    unittest.main()
