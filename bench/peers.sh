#!/usr/bin/env bash
# Sampling cost of the real program beside the monitors people run: top (-b -d 1), htop
# (-d 10, in tmux), btop (1 s, in tmux) and pidstat (1 s), all started together at the same
# priority and measured over the same window, with 0, 1,000 and 3,000 extra processes (every
# 20th of them waking ten times a second to compute and write, the rest waiting), at the
# desktop's default open-file limit (soft 1,024) and with the soft limit already at the hard
# one. Also the floor: one open, read and close of /proc/PID/stat per pid.
#
# Every cost is divided by the same count: the pids in /proc during the window. Prints one
# table with the processor cost of each tool (ms per second, µs per pid), the program's cost
# over the floor and over each peer, and each tool's resident memory at the end (MB).
#
#   bench/peers.sh [--bin build/linux/quorvane] [--seconds 60] [--counts "0 1000 3000"]
#                  [--limits "1024 hard"] [--runs 1]
#
# A limit "S" sets only the soft limit (the hard one stays); "S:H" sets both.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/program.sh

bin=build/linux/quorvane
seconds=60
counts="0 1000 3000"
limits="1024 hard"
runs=1
busy_every=20
warmup=5
while [ $# -gt 0 ]; do
  case "$1" in
    --bin) bin=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --counts) counts=$2; shift 2 ;;
    --limits) limits=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
for tool in top htop btop pidstat tmux cc; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup installs it)" >&2; exit 1; }
done
[ -x "$bin" ] || { echo "$bin is not built (scripts/build linux)" >&2; exit 1; }
bin=$(realpath "$bin")

work=$(mktemp -d /tmp/quorvane-peers-XXXXXX)
sock="quorvane-peers-$$"
started=()
cleanup() {
  for p in "${started[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  for p in "${started[@]}"; do wait "$p" 2>/dev/null || true; done
  tmux -L "$sock" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cc -O2 -o "$work/peer_load" bench/peer_load.c
mkdir -p "$work/home/.config/btop"
printf 'update_ms = 1000\nshow_disks = True\n' >"$work/home/.config/btop/btop.conf"
hz=$(getconf CLK_TCK)

# utime + stime of a process, in clock ticks.
ticks() { awk '{ sub(/.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }
rss_mb() { awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }
pid_count() { local pids=(/proc/[0-9]*); echo "${#pids[@]}"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

# The pid of the program a tmux pane runs (the pane's shell execs it).
pane_pid() { tmux -L "$sock" list-panes -t "$1" -F '#{pane_pid}'; }

stop_all() {
  for p in "${started[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  for p in "${started[@]}"; do wait "$p" 2>/dev/null || true; done
  started=()
  tmux -L "$sock" kill-server 2>/dev/null || true
}

one_window() {  # limit extra run
  local limit=$1 extra=$2 soft hard_opt=""
  case "$limit" in
    hard) soft=$(ulimit -Hn) ;;
    *:*) soft=${limit%%:*}; hard_opt=${limit##*:} ;;
    *) soft=$limit ;;
  esac
  local set_limit="ulimit -Sn $soft"
  [ -n "$hard_opt" ] && set_limit="ulimit -n $hard_opt && ulimit -Sn $soft"

  # The extra processes.
  mkfifo "$work/hold"
  exec 9<>"$work/hold"
  "$work/peer_load" spawn "$extra" "$busy_every" <&9 >"$work/ready" &
  started+=($!)
  for _ in $(seq 1 600); do grep -q ready "$work/ready" 2>/dev/null && break; sleep 0.05; done
  grep -q ready "$work/ready" || { echo "the extra processes did not start" >&2; exit 1; }

  # The program, on a throwaway profile, without a display or a session bus.
  local root="$work/profile"
  rm -rf "$root"
  qv_profile "$root"
  (eval "$set_limit" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS \
    HOME="$root/home" XDG_CONFIG_HOME="$root/home/.config" \
    XDG_DATA_HOME="$root/home/.local/share" XDG_RUNTIME_DIR="$root/run" \
    "$bin" --background >"$work/program.log" 2>&1) &
  local program=$!
  started+=($program)
  (eval "$set_limit" && exec top -b -d 1 >/dev/null) &
  local top=$!
  started+=($top)
  (eval "$set_limit" && exec pidstat 1 >/dev/null) &
  local pidstat=$!
  started+=($pidstat)
  tmux -L "$sock" -f /dev/null new-session -d -s peers -n htop -x 200 -y 60 \
    "$set_limit && exec env TERM=xterm-256color htop -d 10"
  tmux -L "$sock" new-window -t peers -n btop \
    "$set_limit && exec env HOME=$work/home LANG=C.UTF-8 TERM=xterm-256color btop --utf-force"
  sleep 1
  local htop btop
  htop=$(pane_pid peers:htop)
  btop=$(pane_pid peers:btop)

  sleep "$warmup"
  for p in $program $top $htop $btop $pidstat; do
    [ -d "/proc/$p" ] || { echo "a tool ended early (pid $p)"; cat "$work/program.log"; exit 1; }
  done
  local pids_before t0_prog t0_top t0_htop t0_btop t0_pidstat
  pids_before=$(pid_count)
  t0_prog=$(ticks $program); t0_top=$(ticks $top); t0_htop=$(ticks $htop)
  t0_btop=$(ticks $btop); t0_pidstat=$(ticks $pidstat)
  sleep "$seconds"
  # A tool that ended inside the window leaves no figure to compare: say which, and go on.
  local p name
  for p in $program $top $htop $btop $pidstat; do
    if [ ! -d "/proc/$p" ]; then
      case $p in $program) name=program ;; $top) name=top ;; $htop) name=htop ;;
        $btop) name=btop ;; *) name=pidstat ;; esac
      echo "| $limit | +$extra | $name ended inside the window: no row |"
      [ "$name" = program ] && cat "$work/program.log"
      stop_all; exec 9>&-; rm -f "$work/hold" "$work/ready"
      return 0
    fi
  done
  local dp dt dh db ds
  dp=$(( $(ticks $program) - t0_prog )); dt=$(( $(ticks $top) - t0_top ))
  dh=$(( $(ticks $htop) - t0_htop )); db=$(( $(ticks $btop) - t0_btop ))
  ds=$(( $(ticks $pidstat) - t0_pidstat ))
  local pids=$(( ( pids_before + $(pid_count) ) / 2 ))
  local floor
  floor=$("$work/peer_load" floor 20 | awk '{ print $1 }')
  local rss="$(rss_mb $program) $(rss_mb $top) $(rss_mb $htop) $(rss_mb $btop) $(rss_mb $pidstat)"

  stop_all
  exec 9>&-
  rm -f "$work/hold" "$work/ready"

  # ms of processor time per second of the window, for each tool.
  local ms
  ms=$(awk -v hz="$hz" -v s="$seconds" -v a="$dp" -v b="$dt" -v c="$dh" -v d="$db" -v e="$ds" \
    'BEGIN { printf "%.1f %.1f %.1f %.1f %.1f", a*1000/hz/s, b*1000/hz/s, c*1000/hz/s, d*1000/hz/s, e*1000/hz/s }')
  set -- $ms
  local us_per_pid floor_ratio
  us_per_pid=$(awk -v m="$1" -v n="$pids" 'BEGIN { printf "%.1f", m * 1000 / n }')
  floor_ratio=$(ratio "$us_per_pid" "$floor")
  printf '| %-9s | %6s | %5s | %5.1f | %6s (%5s, %4s×) | %6s | %6s | %6s | %6s | %5s | %5s | %5s | %5s | %s |\n' \
    "$limit" "+$extra" "$pids" "$floor" "$1" "$us_per_pid" "$floor_ratio" "$2" "$3" "$4" "$5" \
    "$(ratio "$1" "$2")" "$(ratio "$1" "$3")" "$(ratio "$1" "$4")" "$(ratio "$1" "$5")" "$rss"
}

echo "window ${seconds} s after ${warmup} s, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "| soft limit | extra | pids | floor µs/pid | program ms/s (µs/pid, ×floor) | top | htop | btop | pidstat | ÷top | ÷htop | ÷btop | ÷pidstat | RSS MB program top htop btop pidstat |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
for limit in $limits; do
  for extra in $counts; do
    for _ in $(seq 1 "$runs"); do one_window "$limit" "$extra"; done
  done
done
