#!/usr/bin/env bash
# Load benchmark of the state document: the real program on a throwaway profile, its tick
# running, polled at about 200 requests a second on "/api/state" (the Boost tab, the
# largest section) for 30 s by wrk. Reports the rate reached, the 99th percentile latency
# (target under 5 ms) and every error (target none).
#
#   bench/state_load.sh [--bin build/linux/quorvane] [--seconds 30] [--connections 2]
#
# Debian's wrk has no fixed-rate option; each connection instead pauses between requests
# (wrk's delay() hook), which sets the rate: connections × 1000 / (pause + latency).
set -euo pipefail
cd "$(dirname "$0")/.."

bin=build/linux/quorvane
seconds=30
connections=2
while [ $# -gt 0 ]; do
  case "$1" in
    --bin) bin=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --connections) connections=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
command -v wrk >/dev/null || { echo "wrk is missing (apt-get install wrk)" >&2; exit 1; }
# The pause that gives about 200 requests a second over all connections, less a little
# for the request itself.
pause_ms=$(( connections * 1000 / 200 - 1 ))

root=$(mktemp -d /tmp/quorvane-load-XXXXXX)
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
# A few ticks first, so the section carries real applications.
sleep 3

cat >"$root/state.lua" <<LUA
wrk.method = "GET"
wrk.headers["X-Token"] = "$token"
function delay()
  return $pause_ms
end
LUA

out=$(wrk -t "$connections" -c "$connections" -d "${seconds}s" --latency -s "$root/state.lua" \
  "http://127.0.0.1:$port/api/state?tab=boost")
echo "$out"

p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
rate=$(awk '$1 == "Requests/sec:" {print $2}' <<<"$out")
non2xx=$(awk '/Non-2xx or 3xx responses:/ {print $NF}' <<<"$out")
socket=$(grep -o 'Socket errors:.*' <<<"$out" || true)
bytes=$(python3 - "$port" "$token" <<'PY'
import http.client, sys
c = http.client.HTTPConnection("127.0.0.1", int(sys.argv[1]))
c.request("GET", "/api/state?tab=boost", headers={"X-Token": sys.argv[2]})
print(len(c.getresponse().read()))
PY
)
echo
echo "rate reached: ${rate} requests/s over ${connections} connections (pause ${pause_ms} ms)"
echo "99th percentile latency: ${p99} (target < 5 ms)"
echo "document size: ${bytes} bytes"
echo "errors: non-2xx ${non2xx:-0}; ${socket:-socket errors none}"
[ -z "$non2xx" ] && [ -z "$socket" ]
