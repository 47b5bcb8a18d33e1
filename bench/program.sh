# Shared steps of the load benchmarks: a throwaway profile, the real program started on it,
# its address and token, and a paced wrk script. Source it from a bench script run from the
# repository root:
#
#   . bench/program.sh
#   qv_begin quorvane-load          # makes $root, cleans up at exit (and stops $qv_pids)
#   qv_start "$bin" [VAR=value ...] # starts the program, sets $pid, $port, $token
#   qv_paced_wrk_script "$root/state.lua" "$pause_ms"

qv_pids=()

qv_cleanup() {
  local p
  for p in "${qv_pids[@]}"; do
    if kill -0 "$p" 2>/dev/null; then kill -TERM "$p"; wait "$p" 2>/dev/null || true; fi
  done
  rm -rf "$root"
}

# A profile that has just checked for updates and last ran this version, so the program asks
# no update server (not even for what's new in it) while it is measured (benchmarks stay on
# this machine).
qv_profile() {  # folder
  mkdir -p "$1/home/.config/Quorvane" "$1/run"
  chmod 700 "$1/run"
  local key='HKCU\\Software\\Hollin\\Quorvane+'  # JSON text of the key's name
  local version
  version=$(sed -nE 's/^project\(Quorvane VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
  echo "{\"$key\": {\"UpdateChecked\": \"$(date +%s)\", \"LastRunVersion\": \"$version\"}}" \
    >"$1/home/.config/Quorvane/registry.json"
}

qv_begin() {  # name
  root=$(mktemp -d "/tmp/$1-XXXXXX")
  trap qv_cleanup EXIT
  qv_profile "$root"
}

qv_start() {  # bin [VAR=value ...]
  local bin=$1 url
  shift
  env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS "$@" \
    HOME="$root/home" XDG_CONFIG_HOME="$root/home/.config" \
    XDG_DATA_HOME="$root/home/.local/share" XDG_RUNTIME_DIR="$root/run" \
    "$bin" --background >"$root/program.log" 2>&1 &
  pid=$!
  qv_pids+=("$pid")
  local url_file="$root/run/quorvane/url"
  for _ in $(seq 1 200); do
    [ -s "$url_file" ] && break
    sleep 0.05
  done
  [ -s "$url_file" ] || { echo "the program did not start"; cat "$root/program.log"; exit 1; }
  url=$(cat "$url_file")
  port=$(sed -E 's#^http://127\.0\.0\.1:([0-9]+)/.*#\1#' <<<"$url")
  token=$(sed -E 's#.*[?&]t=([0-9a-f]+).*#\1#' <<<"$url")
}

# Debian's wrk has no fixed-rate option; each connection instead pauses between requests
# (wrk's delay() hook), which sets the rate: connections × 1000 / (pause + latency).
qv_paced_wrk_script() {  # file pause_ms
  cat >"$1" <<LUA
wrk.method = "GET"
wrk.headers["X-Token"] = "$token"
function delay()
  return $2
end
LUA
}

# The summary lines of a wrk run: percentiles and errors.
qv_wrk_field() {  # output label ("50%", "99%", "Requests/sec:")
  awk -v k="$2" '$1 == k {print $2}' <<<"$1"
}
qv_wrk_errors() {  # output; prints nothing when there were none
  awk '/Non-2xx or 3xx responses:/ {print "non-2xx " $NF}' <<<"$1"
  grep -o 'Socket errors:.*' <<<"$1" || true
}
