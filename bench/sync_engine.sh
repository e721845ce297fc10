#!/usr/bin/env bash
# A first full sync pass of 12,024 local rows through SyncEngine against tesmel-server on
# loopback, beside the bare protocol client of bench/sync_load (one client, same rows) in
# the same run. Uses build/release; the engine's key lives in a throw-away gnome-keyring.
#   bench/sync_engine.sh [--runs N]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/release"; runs=5
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2 ;;
    --build) build=$2 ;;
    *) echo "sync_engine.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done
work=$(mktemp -d "${TMPDIR:-/tmp}/tesmel-sync-engine.XXXXXX")
server_pid=""
cleanup() {
  [ -z "$server_pid" ] || { kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null || true; }
  rm -rf "$work"
}
trap cleanup EXIT
source "$root/bench/tesmel_server.sh"
start_tesmel_server "$work/server.log" --database "sqlite:$work/sync.db" --secret-file "$work/secret" --rate-sync 0
echo "== SyncEngine (first pass of a device, then a second device downloading it; one process per run)"
for _ in $(seq 1 "$runs"); do
  "$root/tests/support/with-secret-service.sh" keyring "$build/bench/sync_engine_bench" --port "$port" --runs 1 |
    grep -v '^median'
done
echo "== peer: bench/sync_load, one bare protocol client, same rows"
for _ in $(seq 1 "$runs"); do "$build/bench/sync_load" --port "$port" --clients 1 --rows 12024; done
