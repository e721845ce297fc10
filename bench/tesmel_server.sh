# Sourced: start_tesmel_server LOG ARGS... starts build/<kind>/server/tesmel-server on a
# free loopback port with ARGS, and sets server_pid and port (read from LOG).
start_tesmel_server() {
  local log=$1
  shift
  "$build/server/tesmel-server" --listen 127.0.0.1:0 "$@" 2>"$log" &
  server_pid=$!
  port=""
  for _ in $(seq 1 300); do
    port=$(grep -o 'listening on 127.0.0.1:[0-9]*' "$log" | cut -d: -f2 || true)
    [ -z "$port" ] || return 0
    sleep 0.05
  done
  cat "$log" >&2
  return 1
}
