#!/usr/bin/env bash
# The connection tables with their owners against `ss -tunap`, per refresh, in network and
# process namespaces of their own (root, or a user namespace where the system allows it):
# 5,000 sockets of 50 processes by default, a tenth replaced between refreshes. Arguments
# go to bench_net_tables_bench (--processes, --sockets, --source procNet, Google Benchmark's
# own); by default 21 repetitions, whose medians are printed: the time is one refresh's
# processor time, ss_ms one ss run's, ratio the first over the second.
#
#   bench/net_tables_bench.sh [--sockets 600 --processes 6]
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/linux/bench_net_tables_bench
[ -x "$bin" ] || { echo "$bin is missing: scripts/build linux" >&2; exit 1; }
command -v ss >/dev/null || { echo "ss is missing (iproute2)" >&2; exit 1; }
user=()
[ "$(id -u)" = 0 ] || user=(--user --map-root-user)
exec unshare "${user[@]}" --net --pid --fork --mount-proc -- \
  bash -c 'ip link set lo up && exec "$0" "$@"' "$bin" \
  --benchmark_repetitions=21 --benchmark_report_aggregates_only=true "$@"
