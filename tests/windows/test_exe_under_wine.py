"""The Windows program itself under Wine: it serves the page on loopback, refuses the API
without the token, and a second copy hands over to the first and ends."""
import http.client
import os
import shutil
import subprocess
import tempfile
import time
import unittest

from wine_tools import WINE, WINESERVER

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
EXE = os.path.join(ROOT, "build", "windows", "Quorvane+.exe")



def get(port, path):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=15)
    try:
        conn.putrequest("GET", path, skip_host=True)
        conn.putheader("Host", f"127.0.0.1:{port}")
        conn.endheaders()
        r = conn.getresponse()
        return r.status, r.read()
    finally:
        conn.close()


class WindowsProgramTest(unittest.TestCase):
    def setUp(self):
        if not (WINE and os.path.exists(EXE)):
            why = f"needs wine ({WINE or 'not found'}) and the Windows build ({EXE})"
            # In CI scripts/setup installs wine and the build makes the program: never skip.
            if os.environ.get("CI") == "true":
                self.fail("CI lacks what this test needs: " + why)
            self.skipTest(why)
        self.env = dict(os.environ, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
                        WINEPREFIX=os.path.join(ROOT, "build", "windows", "wineprefix"))
        # A profile of its own inside the prefix, so settings of other runs don't matter.
        self.appdata = tempfile.mkdtemp(prefix="quorvane-wine-")
        self.env["APPDATA"] = "Z:" + self.appdata.replace("/", "\\")
        self.env["LOCALAPPDATA"] = self.env["APPDATA"]
        self.procs = []
        # As after a check for updates just now by this version: the program asks its real
        # update server neither for updates nor for the notes of a new version.
        with open(os.path.join(ROOT, "build", "windows", "version.txt")) as f:
            version = f.read().strip()
        for name, value in (("UpdateChecked", str(int(time.time()))), ("LastRunVersion", version)):
            subprocess.run([WINE, "reg", "add", "HKCU\\Software\\Hollin\\Quorvane+", "/v", name,
                            "/t", "REG_SZ", "/d", value, "/f"], env=self.env, check=True,
                           stdin=subprocess.DEVNULL, capture_output=True)

    def tearDown(self):
        for p in self.procs:
            if p.poll() is None:
                p.kill()
            p.wait()
        if WINESERVER:
            subprocess.run([WINESERVER, "-k"], env=self.env, capture_output=True)
        shutil.rmtree(self.appdata, ignore_errors=True)

    def start(self):
        # Wine's own messages are kept: a failure below shows what each copy said.
        out = open(os.path.join(self.appdata, f"wine-{len(self.procs)}.log"), "wb")
        self.addCleanup(out.close)
        p = subprocess.Popen([WINE, EXE, "--background"], env=self.env, stdin=subprocess.DEVNULL,
                             stdout=out, stderr=subprocess.STDOUT)
        self.procs.append(p)
        return p

    def what_happened(self):
        """Each copy's state and the end of what Wine printed for it."""
        lines = []
        for i, p in enumerate(self.procs):
            lines.append(f"copy {i + 1}: " + ("running" if p.poll() is None else f"ended with {p.returncode}"))
            with open(os.path.join(self.appdata, f"wine-{i}.log"), "rb") as f:
                lines += f.read().decode(errors="replace").splitlines()[-15:]
        return "\n".join(lines)

    def busy_ports(self):
        """The candidate ports something else already answers on."""
        busy = set()
        for port in (47811, 47812, 47813):
            try:
                get(port, "/")
                busy.add(port)
            except OSError:
                pass
        return busy

    def find_port(self, taken, timeout=120):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for port in sorted({47811, 47812, 47813} - taken):
                try:
                    status, body = get(port, "/")
                    if status == 200 and b"Quorvane+" in body:
                        # Only ours refuses the API without its token.
                        if get(port, "/api/state")[0] == 403:
                            return port
                except (OSError, http.client.HTTPException):
                    pass  # nothing there yet, or another server's port: not ours
            time.sleep(0.5)
        self.fail("the program did not serve the page\n" + self.what_happened())

    def test_serves_the_page_and_a_second_copy_hands_over(self):
        taken = self.busy_ports()
        if len(taken) == 3:
            self.skipTest("all three ports are in use on this machine")
        first = self.start()
        port = self.find_port(taken)
        self.assertEqual(get(port, "/api/state?t=" + "0" * 32)[0], 403)
        second = self.start()
        try:
            code = second.wait(120)
        except subprocess.TimeoutExpired:
            code = None
        self.assertEqual(code, 0, "the second copy must hand over and end\n" + self.what_happened())
        self.assertIsNone(first.poll(), "the first copy must keep running\n" + self.what_happened())
        self.assertEqual(get(port, "/")[0], 200)


if __name__ == "__main__":
    unittest.main()
