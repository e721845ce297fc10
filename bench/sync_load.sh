#!/usr/bin/env bash
# Load on loopback: starts tesmel-server on each store and runs sync_load against it.
#   bench/sync_load.sh [--build DIR] [--clients N] [--rows N] [--stores "sqlite postgresql"]
# Defaults: build/release, 50 clients, 12,024 rows each, both stores.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/release"; clients=50; rows=12024; stores="sqlite postgresql"
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2 ;;
    --clients) clients=$2 ;;
    --rows) rows=$2 ;;
    --stores) stores=$2 ;;
    *) echo "sync_load.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done
work=$(mktemp -d "${TMPDIR:-/tmp}/tesmel-load.XXXXXX")
server_pid=""
cleanup() {
  [ -z "$server_pid" ] || { kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null || true; }
  [ ! -f "$work/pg/url" ] || bash "$root/tests/server/postgres_fixture.sh" stop "$work/pg"
  rm -rf "$work"
}
trap cleanup EXIT
source "$root/bench/tesmel_server.sh"

# CPU seconds used so far by a process and its children (finished children included).
cpu_seconds() {
  local total=0 ticks
  ticks=$(getconf CLK_TCK)
  for p in "$1" $(pgrep -P "$1" || true); do
    total=$((total + $(awk '{print $14 + $15 + $16 + $17}' "/proc/$p/stat" 2>/dev/null || echo 0)))
  done
  awk -v t="$total" -v k="$ticks" 'BEGIN { printf "%.2f", t / k }'
}

for store in $stores; do
  case "$store" in
    sqlite) database="sqlite:$work/load.db" ;;
    postgresql)
      bash "$root/tests/server/postgres_fixture.sh" start "$work/pg"
      database=$(cat "$work/pg/url") ;;
    *) echo "sync_load.sh: unknown store $store" >&2; exit 2 ;;
  esac
  start_tesmel_server "$work/server-$store.log" --database "$database" --secret-file "$work/secret" \
    --rate-sync 0 --threads 64 --database-pool 32
  echo "== $store"
  postmaster=""
  [ "$store" != postgresql ] || postmaster=$(head -1 "$(cat "$work/pg/data_dir")/pgdata/postmaster.pid")
  server_before=$(cpu_seconds "$server_pid")
  db_before=$([ -z "$postmaster" ] && echo 0 || cpu_seconds "$postmaster")
  "$build/bench/sync_load" --port "$port" --clients "$clients" --rows "$rows"
  server_after=$(cpu_seconds "$server_pid")
  db_after=$([ -z "$postmaster" ] && echo 0 || cpu_seconds "$postmaster")
  awk -v a="$server_before" -v b="$server_after" -v c="$db_before" -v d="$db_after" -v s="$store" \
    'BEGIN { printf "CPU used: tesmel-server %.2f s", b - a; if (s == "postgresql") printf ", PostgreSQL %.2f s", d - c; print "" }'
  kill "$server_pid"; wait "$server_pid" 2>/dev/null || true; server_pid=""
done
