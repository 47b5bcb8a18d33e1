#!/usr/bin/env bash
# Load benchmark of the state document: the real program on a throwaway profile, its tick
# running, polled at about 200 requests a second on "/api/state" (the Boost tab, the
# largest section) for 30 s by wrk. Reports the rate reached, the 99th percentile latency
# (target under 5 ms) and every error (target none).
#
#   bench/state_load.sh [--bin build/linux/quorvane] [--seconds 30] [--connections 2] [--tab boost]
set -euo pipefail
cd "$(dirname "$0")/.."

bin=build/linux/quorvane
seconds=30
connections=2
tab=boost
while [ $# -gt 0 ]; do
  case "$1" in
    --bin) bin=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --connections) connections=$2; shift 2 ;;
    --tab) tab=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
command -v wrk >/dev/null || { echo "wrk is missing (apt-get install wrk)" >&2; exit 1; }
# The pause that gives about 200 requests a second over all connections, less a little
# for the request itself.
pause_ms=$(( connections * 1000 / 200 - 1 ))

. bench/program.sh
qv_begin quorvane-load
qv_start "$bin"
# A few ticks first, so the section carries real applications.
sleep 3

qv_paced_wrk_script "$root/state.lua" "$pause_ms"

out=$(wrk -t "$connections" -c "$connections" -d "${seconds}s" --latency -s "$root/state.lua" \
  "http://127.0.0.1:$port/api/state?tab=$tab")
echo "$out"

p99=$(qv_wrk_field "$out" "99%")
rate=$(qv_wrk_field "$out" "Requests/sec:")
errors=$(qv_wrk_errors "$out")
bytes=$(python3 - "$port" "$token" "$tab" <<'PY'
import http.client, sys
c = http.client.HTTPConnection("127.0.0.1", int(sys.argv[1]))
c.request("GET", "/api/state?tab=" + sys.argv[3], headers={"X-Token": sys.argv[2]})
print(len(c.getresponse().read()))
PY
)
echo
echo "rate reached: ${rate} requests/s over ${connections} connections (pause ${pause_ms} ms)"
echo "99th percentile latency: ${p99} (target < 5 ms)"
echo "document size: ${bytes} bytes"
echo "errors: ${errors:-none}"
[ -z "$errors" ]
