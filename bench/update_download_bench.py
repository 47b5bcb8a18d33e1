#!/usr/bin/env python3
"""A 100 MiB update from the HTTPS release server on loopback: the time from asking for a
check to the new program standing in the old one's place, and how much the program's
resident memory grew on the way, beside `curl -o` of the same archive plus `unzip -p` of its
program. Goals: at most 1.3 times curl plus unzip, memory growing under 16 MiB.

Run it in a network namespace of its own (the server listens on loopback):

    unshare --net -- sh -c 'ip link set lo up; bench/update_download_bench.py [--runs 3]'
"""
import argparse
import hashlib
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "integration"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "fakes"))
import harness  # noqa: E402
from harness import Profile, Program  # noqa: E402
from update_server import Answer, SigningKey, UpdateServer, make_zip  # noqa: E402

ENTRY_BYTES = 100 << 20  # the largest program an update may hold
ZIP_PATH = "/downloads/quorvane-3.72.zip"


def read(path):
    with open(path, "rb") as f:
        return f.read()


def status_kib(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise OSError(f"no {field} for {pid}")


class Release:
    """The test program padded with random bytes to 100 MiB, in a signed release."""

    def __init__(self, program):
        self.folder = tempfile.mkdtemp(prefix="quorvane-bench-release-")
        self.server = UpdateServer(self.folder)
        key = SigningKey(self.folder)
        self.public_hex = key.public_hex
        # As releases are built: without debugging information.
        stripped = os.path.join(self.folder, "stripped")
        subprocess.run(["objcopy", "--strip-debug", program, stripped], check=True)
        entry = read(stripped)
        if len(entry) > ENTRY_BYTES:
            sys.exit("the test program is over 100 MiB even without debugging information")
        entry += os.urandom(ENTRY_BYTES - len(entry))
        self.zip_file = os.path.join(self.folder, "release.zip")
        make_zip(self.zip_file, [("quorvane", entry)])
        body = read(self.zip_file)
        manifest = json.dumps({"linux-x86_64": {
            "version": "3.72", "url": self.server.base + ZIP_PATH,
            "sha256": hashlib.sha256(body).hexdigest(), "size": len(body),
            "notes": "Bigger."}}).encode()
        self.server.set("/update/latest.json", Answer(200, manifest))
        self.server.set("/update/latest.sig", Answer(200, key.sign_hex(manifest).encode()))
        self.server.set(ZIP_PATH, Answer(200, body))
        self.entry_sha = hashlib.sha256(entry).hexdigest()

    def close(self):
        self.server.close()
        shutil.rmtree(self.folder, ignore_errors=True)


def one_update(release, program):
    """Seconds from the asked check to the new program in place, and the resident memory's
    growth in KiB (its peak then, less what it held before)."""
    profile = Profile()
    try:
        profile.env.update({
            "QUORVANE_TEST_UPDATE_SERVER": release.server.base,
            "QUORVANE_TEST_UPDATE_SITE": release.server.base + "/downloads/",
            "QUORVANE_TEST_UPDATE_KEY": release.public_hex,
            "QUORVANE_TEST_UPDATE_CA": release.server.ca,
            "QUORVANE_TEST_UPDATE_FIRST_DELAY_MS": "3600000",
            "QUORVANE_TEST_UPDATE_DOWNLOAD_TIMEOUT_MS": "300000",
        })
        app = os.path.join(profile.root, "app")
        os.makedirs(app)
        exe = os.path.join(app, "quorvane")
        shutil.copy2(program, exe)
        p = Program(profile, binary=exe).wait_ready(timeout=30)
        # Settled first: the page's first requests are behind it.
        p.state()
        time.sleep(1)
        before_kib = status_kib(p.proc.pid, "VmRSS")
        old_inode = os.stat(exe).st_ino
        start = time.perf_counter()
        if not p.action("app.checkUpdate")["ok"]:
            raise RuntimeError("the check was refused")
        deadline = start + 300
        while os.stat(exe).st_ino == old_inode:
            if time.perf_counter() > deadline or p.proc.poll() is not None:
                raise RuntimeError("the update did not arrive: " + json.dumps(p.state()["update"]))
            time.sleep(0.002)
        seconds = time.perf_counter() - start
        # Read before the old copy quits (it waits half a second after the swap).
        peak_kib = status_kib(p.proc.pid, "VmHWM")
        with open(exe, "rb") as f:
            if hashlib.file_digest(f, "sha256").hexdigest() != release.entry_sha:
                raise RuntimeError("the program in place is not the release's")
        return seconds, peak_kib - before_kib
    finally:
        profile.cleanup()


def one_baseline(release):
    """Seconds for curl -o of the same archive and unzip -p of its program, into a folder on
    the same disk."""
    folder = tempfile.mkdtemp(prefix="quorvane-bench-curl-")
    try:
        archive = os.path.join(folder, "release.zip")
        start = time.perf_counter()
        subprocess.run(["curl", "-sSf", "--cacert", release.server.ca, "-o", archive,
                        release.server.base + ZIP_PATH], check=True)
        with open(os.path.join(folder, "quorvane"), "wb") as out:
            subprocess.run(["unzip", "-p", archive, "quorvane"], check=True, stdout=out)
        return time.perf_counter() - start
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--bin", default=os.path.join(os.path.dirname(harness.BIN), "quorvane-updtest"))
    args = ap.parse_args()
    for tool in ("curl", "unzip", "openssl", "objcopy"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is missing")
    release = Release(args.bin)
    try:
        updates, growth, baselines = [], [], []
        for _ in range(args.runs):
            baselines.append(one_baseline(release))
            seconds, kib = one_update(release, args.bin)
            updates.append(seconds)
            growth.append(kib)
    finally:
        release.close()
    upd, base = statistics.median(updates), statistics.median(baselines)
    grown = max(growth) / 1024
    print(f"update of {ENTRY_BYTES >> 20} MiB: median {upd:.2f} s over {args.runs} runs "
          f"({', '.join(f'{s:.2f}' for s in updates)})")
    print(f"curl -o + unzip -p: median {base:.2f} s ({', '.join(f'{s:.2f}' for s in baselines)})")
    print(f"ratio {upd / base:.2f} (goal at most 1.30): {'ok' if upd <= 1.3 * base else 'OVER'}")
    print(f"resident memory growth at most {grown:.1f} MiB (goal under 16): "
          f"{'ok' if grown < 16 else 'OVER'}")


if __name__ == "__main__":
    main()
