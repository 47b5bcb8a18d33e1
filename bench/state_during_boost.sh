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

. bench/program.sh
qv_begin quorvane-boostload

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
qv_pids+=($!)
for _ in $(seq 1 100); do [ -S "$bus" ] && break; sleep 0.05; done
DBUS_SYSTEM_BUS_ADDRESS="unix:path=$bus" QV_PPD_NAME=org.freedesktop.UPower.PowerProfiles \
  /usr/bin/python3 -m dbusmock --system -t "$root/slow_power_profiles.py" -p '{}' \
  >"$root/peer.log" 2>&1 &
qv_pids+=($!)
for _ in $(seq 1 100); do
  DBUS_SYSTEM_BUS_ADDRESS="unix:path=$bus" gdbus introspect --system \
    --dest org.freedesktop.UPower.PowerProfiles --object-path /org/freedesktop/UPower/PowerProfiles \
    >/dev/null 2>&1 && break
  sleep 0.1
done

# The busy program the boost is for, named in the learned list so it is the target.
mkdir -p "$root/home/.config/Quorvane"
cat >"$root/home/.config/Quorvane/settings.json" <<JSON
{"autopilot": false, "learned": {"qvloadapp": {"name": "Qvloadapp", "picked": 10}}}
JSON
cp "$(command -v yes)" "$root/qvloadapp"
"$root/qvloadapp" >/dev/null &
qv_pids+=($!)

qv_start "$bin" DBUS_SYSTEM_BUS_ADDRESS="unix:path=$bus"
state() { curl -s -H "X-Token: $token" "http://127.0.0.1:$port/api/state?tab=boost"; }
# A few ticks, so the busy program is the target.
for _ in $(seq 1 50); do state | grep -q '"target"' && break; sleep 0.2; done

qv_paced_wrk_script "$root/state.lua" "$pause_ms"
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
p50=$(qv_wrk_field "$out" "50%")
p99=$(qv_wrk_field "$out" "99%")
errors=$(qv_wrk_errors "$out")
active=$(state | python3 -c 'import json,sys; print(json.load(sys.stdin)["boost"]["active"])')
echo
echo "boost.toggle answered after ${took} s (the power service waits 3 s); active now: ${active}"
echo "latency while it waited: p50 ${p50}, p99 ${p99} (target p99 < 5 ms)"
echo "errors: ${errors:-none}"
[ -z "$errors" ]
