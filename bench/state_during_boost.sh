#!/usr/bin/env bash
# The state document while a boost waits on the power service: the real program on a
# throwaway profile, a power-profiles peer (python3-dbusmock) on a private bus whose
# HoldProfile answers only after 3 s, and a busy program to boost. wrk polls "/api/state"
# (about 200 requests a second) while "boost.toggle" waits on that answer. Reports p50 and
# p99 latency (target p99 under 5 ms) and the errors (target none).
#
#   bench/state_during_boost.sh [--bin build/linux/quorvane] [--connections 2]
set -euo pipefail
cd "$(dirname "$0")/.."

bin=build/linux/quorvane
connections=2
while [ $# -gt 0 ]; do
  case "$1" in
    --bin) bin=$2; shift 2 ;;
    --connections) connections=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
for tool in wrk dbus-daemon curl; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done
pause_ms=$(( connections * 1000 / 200 - 1 ))
fixture=$PWD/tests/fixtures/linux/dbus/power_profiles.py

root=$(mktemp -d /tmp/quorvane-boostload-XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do
    if kill -0 "$p" 2>/dev/null; then kill -TERM "$p"; wait "$p" 2>/dev/null || true; fi
  done
  rm -rf "$root"
}
trap cleanup EXIT

# The peer: the tests' power-profiles template with a HoldProfile that takes 3 s.
cat >"$root/slow_power_profiles.py" <<PY
import time
exec(open("$fixture").read())
_quick_hold = HoldProfile


@dbus.service.method(MAIN_IFACE, in_signature='sss', out_signature='u', sender_keyword='sender')
def HoldProfile(self, profile, reason, application_id, sender=None):
    time.sleep(3)
    return _quick_hold(self, profile, reason, application_id, sender=sender)
PY

bus="$root/system_bus"
dbus-daemon --session --nofork --address="unix:path=$bus" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do [ -S "$bus" ] && break; sleep 0.05; done
DBUS_SYSTEM_BUS_ADDRESS="unix:path=$bus" QV_PPD_NAME=org.freedesktop.UPower.PowerProfiles \
  /usr/bin/python3 -m dbusmock --system -t "$root/slow_power_profiles.py" -p '{}' \
  >"$root/peer.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
  DBUS_SYSTEM_BUS_ADDRESS="unix:path=$bus" gdbus introspect --system \
    --dest org.freedesktop.UPower.PowerProfiles --object-path /org/freedesktop/UPower/PowerProfiles \
    >/dev/null 2>&1 && break
  sleep 0.1
done

# The busy program the boost is for, named in the learned list so it is the target.
mkdir -p "$root/home/.config/Quorvane" "$root/run"
chmod 700 "$root/run"
cat >"$root/home/.config/Quorvane/settings.json" <<JSON
{"autopilot": false, "learned": {"qvloadapp": {"name": "Qvloadapp", "picked": 10}}}
JSON
cp "$(command -v yes)" "$root/qvloadapp"
"$root/qvloadapp" >/dev/null &
pids+=($!)

env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS \
  DBUS_SYSTEM_BUS_ADDRESS="unix:path=$bus" \
  HOME="$root/home" XDG_CONFIG_HOME="$root/home/.config" XDG_DATA_HOME="$root/home/.local/share" \
  XDG_RUNTIME_DIR="$root/run" "$bin" --background >"$root/program.log" 2>&1 &
pids+=($!)
url_file="$root/run/quorvane/url"
for _ in $(seq 1 200); do [ -s "$url_file" ] && break; sleep 0.05; done
[ -s "$url_file" ] || { echo "the program did not start"; cat "$root/program.log"; exit 1; }
url=$(cat "$url_file")
port=$(sed -E 's#^http://127\.0\.0\.1:([0-9]+)/.*#\1#' <<<"$url")
token=$(sed -E 's#.*[?&]t=([0-9a-f]+).*#\1#' <<<"$url")
state() { curl -s -H "X-Token: $token" "http://127.0.0.1:$port/api/state?tab=boost"; }
# A few ticks, so the busy program is the target.
for _ in $(seq 1 50); do state | grep -q '"target"' && break; sleep 0.2; done

cat >"$root/state.lua" <<LUA
wrk.method = "GET"
wrk.headers["X-Token"] = "$token"
function delay()
  return $pause_ms
end
LUA
wrk -t "$connections" -c "$connections" -d 4s --latency -s "$root/state.lua" \
  "http://127.0.0.1:$port/api/state?tab=boost" >"$root/wrk.out" &
wrk_pid=$!
sleep 0.3
start=$(date +%s.%N)
curl -s -H "X-Token: $token" -X POST -d '{"action":"boost.toggle"}' \
  "http://127.0.0.1:$port/api/action" >/dev/null
took=$(echo "$(date +%s.%N) - $start" | bc)
wait "$wrk_pid"
out=$(cat "$root/wrk.out")
echo "$out"
p50=$(awk '$1 == "50%" {print $2}' <<<"$out")
p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
non2xx=$(awk '/Non-2xx or 3xx responses:/ {print $NF}' <<<"$out")
socket=$(grep -o 'Socket errors:.*' <<<"$out" || true)
active=$(state | python3 -c 'import json,sys; print(json.load(sys.stdin)["boost"]["active"])')
echo
echo "boost.toggle answered after ${took} s (the power service waits 3 s); active now: ${active}"
echo "latency while it waited: p50 ${p50}, p99 ${p99} (target p99 < 5 ms)"
echo "errors: non-2xx ${non2xx:-0}; ${socket:-socket errors none}"
[ -z "$non2xx" ] && [ -z "$socket" ]
