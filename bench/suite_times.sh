#!/usr/bin/env bash
# How long each test suite takes, one suite at a time, through scripts/test (so the suite's
# build is done first and not counted). Optionally on a few cores only, as a small CI
# machine would have them, and with the machine kept busy meanwhile.
#
#   bench/suite_times.sh [--cores 0,1] [--busy N] [suite ...]    (default: every suite)
#
# --busy N keeps N endless loops running, each in a session of its own, while it measures.
set -euo pipefail
cd "$(dirname "$0")/.."

cores=""
busy=0
while [ $# -gt 0 ]; do
  case "$1" in
    --cores) cores=$2; shift 2 ;;
    --busy) busy=$2; shift 2 ;;
    *) break ;;
  esac
done
suites=("$@")
[ ${#suites[@]} -gt 0 ] || suites=(unit integration ui asan windows)

loops=()
trap 'for p in "${loops[@]}"; do kill "$p" 2>/dev/null || true; done' EXIT
for _ in $(seq "$busy"); do
  setsid sh -c 'while :; do :; done' &
  loops+=($!)
done

pin=()
[ -n "$cores" ] && pin=(taskset -c "$cores")
for suite in "${suites[@]}"; do
  # Built first, outside the measure.
  case "$suite" in
    asan) preset=linux-asan ;;
    windows) preset=windows ;;
    *) preset=linux ;;
  esac
  scripts/build "$preset" >/dev/null
  start=$(date +%s%N)
  if QUORVANE_SUITES="$suite" QUORVANE_SERIAL=1 "${pin[@]}" scripts/test >"build/test-logs/bench-$suite.log" 2>&1; then
    result=$(tail -1 "build/test-logs/bench-$suite.log")
  else
    result="FAILED: $(tail -1 "build/test-logs/bench-$suite.log")"
  fi
  ms=$((($(date +%s%N) - start) / 1000000))
  printf '%-12s %4d.%01d s  %s\n' "$suite" $((ms / 1000)) $((ms % 1000 / 100)) "$result"
done
