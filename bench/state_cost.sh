#!/usr/bin/env bash
# Processor cost of one "/api/state" request against one request for the static page "/",
# from the same running program (throwaway profile, its tick running): each is asked as
# fast as wrk can for a few seconds, and the program's processor time over that window is
# divided by the requests answered. Also prints the rate reached and the latency.
#
#   bench/state_cost.sh [--bin build/linux/quorvane] [--seconds 10] [--threads 4] [--connections 32]
set -euo pipefail
cd "$(dirname "$0")/.."

bin=build/linux/quorvane
seconds=10
threads=4
connections=32
while [ $# -gt 0 ]; do
  case "$1" in
    --bin) bin=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --threads) threads=$2; shift 2 ;;
    --connections) connections=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
command -v wrk >/dev/null || { echo "wrk is missing (scripts/setup installs it)" >&2; exit 1; }

. bench/program.sh
qv_begin quorvane-cost
qv_start "$bin"
printf 'wrk.headers["X-Token"] = "%s"\n' "$token" >"$root/token.lua"
sleep 3  # a few ticks, so the state carries real applications

hz=$(getconf CLK_TCK)
ticks() { awk '{ sub(/.*\) /, ""); print $12 + $13 }' "/proc/$pid/stat"; }

measure() {  # name path
  local t0 out requests dt
  t0=$(ticks)
  out=$(wrk -t "$threads" -c "$connections" -d "${seconds}s" --latency -s "$root/token.lua" \
    "http://127.0.0.1:$port$2")
  dt=$(( $(ticks) - t0 ))
  requests=$(awk '/requests in/ { print $1 }' <<<"$out")
  awk -v name="$1" -v n="$requests" -v dt="$dt" -v hz="$hz" -v s="$seconds" \
    -v p50="$(qv_wrk_field "$out" "50%")" -v p99="$(qv_wrk_field "$out" "99%")" \
    'BEGIN { printf "| %-14s | %8.0f | %6.1f | %5.2f | %8s | %8s |\n", name, n / s, dt / hz * 1e6 / n, dt / hz / s, p50, p99 }'
}

echo "| request | req/s | CPU µs/request | cores used | p50 | p99 |"
echo "|---|---|---|---|---|---|"
measure "static /" "/"
measure "/api/state" "/api/state?tab=boost"
