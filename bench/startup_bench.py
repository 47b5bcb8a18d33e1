#!/usr/bin/env python3
"""Start-up benchmark: time from process start to a serving port, and idle memory.

Starts the real program on a throwaway profile several times, measures how long it takes
until "/" answers over HTTP, then reads its resident memory after a few idle seconds.
Targets on the development machine: under 100 ms to serve, under 20 MB resident when idle.

    bench/startup_bench.py [--runs 20] [--bin build/linux/quorvane]
"""
import argparse
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "integration"))
from harness import BIN, Profile, Program  # noqa: E402


def time_to_serve(binary):
    profile = Profile()
    try:
        start = time.perf_counter()
        p = Program(profile, binary=binary)
        try:
            p.wait_ready(10, poll=0.002)
            return time.perf_counter() - start, p, profile
        except Exception:
            p.stop()
            raise
    except Exception:
        profile.cleanup()
        raise


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=20)
    ap.add_argument("--bin", default=BIN)
    ap.add_argument("--idle", type=float, default=5.0)
    args = ap.parse_args()

    times = []
    for i in range(args.runs):
        t, p, profile = time_to_serve(args.bin)
        times.append(t * 1000)
        if i == args.runs - 1:
            time.sleep(args.idle)
            rss = rss_kib(p.proc.pid)
        p.stop()
        profile.cleanup()

    times.sort()
    print(f"start to serving port over {args.runs} runs: "
          f"median {statistics.median(times):.1f} ms, best {times[0]:.1f} ms, "
          f"worst {times[-1]:.1f} ms (target < 100 ms)")
    print(f"resident memory after {args.idle:.0f} s idle: {rss / 1024:.1f} MB (target < 20 MB)")


if __name__ == "__main__":
    main()
