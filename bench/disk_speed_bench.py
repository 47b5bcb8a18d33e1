#!/usr/bin/env python3
"""Drive speed benchmark: the real program's speed test (disk.test) beside fio on the same
file system, RUNS times each, alternating, and the medians of both.

The drive is a fresh ext4 image of SIZE on a loop device, mounted in the benchmark's own
mount namespace (the program runs inside it). fio writes and then reads 512 MiB with 8 MiB
direct sequential blocks (--direct=1 --sync=1 for the writes, as the program's O_DSYNC).
Target: the program's figures within 20 % of fio's. Needs root and loop devices.

    bench/disk_speed_bench.py [--runs 3] [--size 3G] [--bin build/linux/quorvane]
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "integration"))
from harness import BIN, Profile, Program  # noqa: E402


def inside(profile, args):
    p = profile.spawn(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    out = p.stdout.read().decode(errors="replace")
    p.stdout.close()
    if p.wait() != 0:
        raise SystemExit(f"{' '.join(args)} failed: {out}")
    return out


def fio_mbs(profile, folder, rw):
    out = inside(profile, ["fio", "--name=speed", f"--directory={folder}", "--rw=" + rw, "--bs=8M",
                           "--size=512M", "--direct=1", "--sync=1" if rw == "write" else "--sync=0",
                           "--ioengine=psync", "--numjobs=1", "--output-format=json"])
    job = json.loads(out[out.index("{"):])["jobs"][0]
    return job["write" if rw == "write" else "read"]["bw_bytes"] / (1 << 20)


def program_mbs(program, letter):
    before = None
    for d in program.state("disk")["disk"]["drives"]:
        if d["letter"] == letter:
            before = d.get("test")
    program.action("disk.test", letter=letter)
    deadline = time.monotonic() + 600
    while time.monotonic() < deadline:
        for d in program.state("disk")["disk"]["drives"]:
            if d["letter"] != letter:
                continue
            if d.get("error"):
                raise SystemExit("the program's test failed: " + d["error"])
            if "test" in d and d["test"] != before and "testing" not in d and not d["queued"]:
                return d["test"]["writeMBs"], d["test"]["readMBs"]
        time.sleep(0.2)
    raise SystemExit("the program's test did not end")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--size", default="3G")
    ap.add_argument("--bin", default=BIN)
    args = ap.parse_args()
    profile = Profile()
    program = None
    try:
        image = os.path.join(profile.root, "drive.img")
        subprocess.run(["truncate", "-s", args.size, image], check=True)
        subprocess.run(["mkfs.ext4", "-q", "-m", "0", "-L", "BENCH", image], check=True)
        point = os.path.join(profile.root, "mnt")
        os.makedirs(point)
        inside(profile, ["mount", "-o", "loop", image, point])
        work = os.path.join(point, "fio")
        inside(profile, ["mkdir", work])
        program = Program(profile, binary=os.path.abspath(args.bin)).wait_ready()
        rows = {"program write": [], "program read": [], "fio write": [], "fio read": []}
        for _ in range(args.runs):
            w, r = program_mbs(program, point)
            rows["program write"].append(w)
            rows["program read"].append(r)
            rows["fio write"].append(fio_mbs(profile, work, "write"))
            rows["fio read"].append(fio_mbs(profile, work, "read"))
            inside(profile, ["rm", "-f", os.path.join(work, "speed.0.0")])
        med = {k: statistics.median(v) for k, v in rows.items()}
        for k, v in rows.items():
            print(f"{k:14} median {med[k]:8.1f} MiB/s   runs {', '.join(f'{x:.1f}' for x in v)}")
        for kind in ("write", "read"):
            ratio = med[f"program {kind}"] / med[f"fio {kind}"]
            print(f"{kind:5}: program / fio = {ratio:.2f} ({'within' if abs(ratio - 1) <= 0.2 else 'outside'} 20 %)")
    finally:
        if program:
            program.stop()
        profile.cleanup()


if __name__ == "__main__":
    main()
