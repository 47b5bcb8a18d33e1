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

root=$(mktemp -d /tmp/quorvane-cost-XXXXXX)
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid"
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$root"
}
trap cleanup EXIT

mkdir -p "$root/home" "$root/run"
chmod 700 "$root/run"
env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS \
  HOME="$root/home" XDG_CONFIG_HOME="$root/home/.config" XDG_DATA_HOME="$root/home/.local/share" \
  XDG_RUNTIME_DIR="$root/run" "$bin" --background >"$root/program.log" 2>&1 &
pid=$!
url_file="$root/run/quorvane/url"
for _ in $(seq 1 200); do
  [ -s "$url_file" ] && break
  sleep 0.05
done
[ -s "$url_file" ] || { echo "the program did not start"; cat "$root/program.log"; exit 1; }
url=$(cat "$url_file")
port=$(sed -E 's#^http://127\.0\.0\.1:([0-9]+)/.*#\1#' <<<"$url")
token=$(sed -E 's#.*[?&]t=([0-9a-f]+).*#\1#' <<<"$url")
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
    -v p50="$(awk '$1 == "50%" { print $2 }' <<<"$out")" \
    -v p99="$(awk '$1 == "99%" { print $2 }' <<<"$out")" \
    'BEGIN { printf "| %-14s | %8.0f | %6.1f | %5.2f | %8s | %8s |\n", name, n / s, dt / hz * 1e6 / n, dt / hz / s, p50, p99 }'
}

echo "| request | req/s | CPU µs/request | cores used | p50 | p99 |"
echo "|---|---|---|---|---|---|"
measure "static /" "/"
measure "/api/state" "/api/state?tab=boost"
