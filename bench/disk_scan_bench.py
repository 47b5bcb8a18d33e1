#!/usr/bin/env python3
"""Space map benchmark: the real program's scan of a folder (disk.scan) beside gdu.

Alternates a scan by the program with `gdu -n -p -c -x FOLDER`, RUNS times each, the
folder warm in the page cache, and prints the medians of wall time, processor time (user +
system) and the program's peak resident memory, the resident memory after the first and
the last scan (a rescan must not make it grow), and checks that the scan's files and
bytes match `find -xdev -type f` (hard links once, allocated bytes). Targets at 8 cores:
wall at most 0.57x gdu's, processor time at most 0.45x, peak memory at most 40 MiB.

    bench/disk_scan_bench.py [--folder /usr] [--runs 7] [--cpus 0-1] [--bin build/linux/quorvane]
"""
import argparse
import os
import resource
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "integration"))
from harness import BIN, Profile, Program  # noqa: E402


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def status_mib(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1]) / 1024
    return 0.0


def peak_rss_mib(pid):
    return status_mib(pid, "VmHWM")


def find_totals(folder):
    out = subprocess.run(["find", folder, "-xdev", "-type", "f", "-printf", "%i %n %b\n"],
                         capture_output=True, text=True).stdout
    seen, files, size = set(), 0, 0
    for line in out.splitlines():
        ino, links, blocks = line.split()
        if int(links) > 1:
            if ino in seen:
                continue
            seen.add(ino)
        files += 1
        size += int(blocks) * 512
    return files, size


def program_scan(program, folder):
    pid = program.proc.pid
    cpu0 = cpu_seconds(pid)
    start = time.perf_counter()
    assert program.action("disk.scan", path=folder)["ok"]
    while True:
        scan = program.state("disk")["disk"]["scan"]
        if not scan["scanning"] and scan["root"] == folder and scan["hasMap"]:
            break
        time.sleep(0.005)
    wall = time.perf_counter() - start
    return wall, cpu_seconds(pid) - cpu0, scan


def gdu_scan(folder, prefix):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(prefix + ["gdu", "-n", "-p", "-c", "-x", folder], stdout=subprocess.DEVNULL,
                   check=True)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu, after.ru_maxrss / 1024


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--folder", default="/usr")
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--cpus", help="taskset list for both, e.g. 0-1")
    ap.add_argument("--bin", default=BIN)
    args = ap.parse_args()
    prefix = ["taskset", "-c", args.cpus] if args.cpus else []

    profile = Profile()
    program = Program(profile, binary=args.bin) if not prefix else None
    if prefix:
        # The program itself pinned to the same processors as gdu.
        import harness
        program = harness.Program(profile, binary=args.bin)
        subprocess.run(["taskset", "-a", "-p", "-c", args.cpus, str(program.proc.pid)],
                       stdout=subprocess.DEVNULL, check=True)
    program.wait_ready()
    try:
        subprocess.run(["du", "-s", args.folder], stdout=subprocess.DEVNULL)  # warm the cache
        ours, theirs, held = [], [], []
        scan = None
        for _ in range(args.runs):
            wall, cpu, scan = program_scan(program, args.folder)
            ours.append((wall, cpu))
            # Resident memory with a map held: it must not grow from one rescan to the next.
            held.append(status_mib(program.proc.pid, "VmRSS"))
            theirs.append(gdu_scan(args.folder, prefix))
        rss = peak_rss_mib(program.proc.pid)
        files, size = find_totals(args.folder)
        med = lambda xs, i: statistics.median(x[i] for x in xs)  # noqa: E731
        print(f"folder {args.folder}, {args.runs} runs each, cpus {args.cpus or 'all'}")
        print(f"program: wall {med(ours, 0):.3f} s, cpu {med(ours, 1):.2f} s, peak {rss:.1f} MiB")
        print(f"held:    {held[0]:.1f} MiB after the first scan, {held[-1]:.1f} MiB after the last")
        print(f"gdu:     wall {med(theirs, 0):.3f} s, cpu {med(theirs, 1):.2f} s, "
              f"peak {max(t[2] for t in theirs):.1f} MiB")
        print(f"ratios:  wall {med(ours, 0) / med(theirs, 0):.2f}, "
              f"cpu {med(ours, 1) / max(med(theirs, 1), 1e-9):.2f}")
        same = (scan["files"], scan["bytes"]) == (files, size)
        print(f"totals:  program {scan['files']} files {scan['bytes']} bytes; find {files} files "
              f"{size} bytes: {'equal' if same else 'DIFFERENT'}")
    finally:
        program.stop()
        profile.cleanup()


if __name__ == "__main__":
    main()
