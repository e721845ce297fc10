#!/usr/bin/env bash
# The load a running service meets (bench/service_load.cpp) against each store on loopback:
# SQLite with one tesmel-server, PostgreSQL with 1, 2 and 4 processes over one database.
#   bench/service_load.sh [--build DIR] [--stores "sqlite postgresql"] [--processes "1 2 4"]
#                         [--seconds 60] [--rate 1000] [--first-syncs 5] [--first-sync-rounds 0]
#                         [--server-args "--sqlite-synchronous normal"]
# --first-syncs N keeps N first syncs running at once, each followed by another under a new
# key, for the given rounds (0: until the end).
# Prints the load average before and after each run: the machine may be shared.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/release"; stores="sqlite postgresql"; processes="1 2 4"; seconds=60; rate=1000; first=5; rounds=0
server_args=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2 ;;
    --stores) stores=$2 ;;
    --processes) processes=$2 ;;
    --seconds) seconds=$2 ;;
    --rate) rate=$2 ;;
    --first-syncs) first=$2 ;;
    --first-sync-rounds) rounds=$2 ;;
    --server-args) server_args=$2 ;;
    *) echo "service_load.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done
work=$(mktemp -d /tmp/tesmel-service-load.XXXXXX)
pids=()
stop_servers() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  pids=()
}
cleanup() {
  stop_servers
  [ ! -f "$work/pg/url" ] || bash "$root/tests/server/postgres_fixture.sh" stop "$work/pg"
  rm -rf "$work"
}
trap cleanup EXIT
source "$root/bench/tesmel_server.sh"

cpu_seconds() {  # CPU seconds of processes and their children
  local total=0 ticks p
  ticks=$(getconf CLK_TCK)
  for p in "$@"; do
    for q in "$p" $(pgrep -P "$p" || true); do
      total=$((total + $(awk '{print $14 + $15 + $16 + $17}' "/proc/$q/stat" 2>/dev/null || echo 0)))
    done
  done
  awk -v t="$total" -v k="$ticks" 'BEGIN { printf "%.1f", t / k }'
}

run=0
for store in $stores; do
  counts=$processes
  [ "$store" != sqlite ] || counts=1
  for count in $counts; do
    run=$((run + 1))
    mkdir -p "$work/mail-$run"
    case "$store" in
      sqlite) database="sqlite:$work/load-$run.db"; postmaster="" ;;
      postgresql)
        [ -f "$work/pg/url" ] || bash "$root/tests/server/postgres_fixture.sh" start "$work/pg"
        cluster=$(cat "$work/pg/url")
        psql -q "$cluster" -c "CREATE DATABASE load$run" >/dev/null
        database="${cluster%/*}/load$run"
        postmaster=$(head -1 "$(cat "$work/pg/data_dir")/pgdata/postmaster.pid") ;;
      *) echo "service_load.sh: unknown store $store" >&2; exit 2 ;;
    esac
    ports=""
    for i in $(seq 1 "$count"); do
      start_tesmel_server "$work/server-$run-$i.log" --database "$database" --secret-file "$work/secret" \
        --mail-dir "$work/mail-$run" --rate-sync 0 --rate-account 0 --rate-mail 0 --max-connections-per-address 0 \
        --threads 64 --database-pool 16 $server_args
      pids+=("$server_pid")
      ports="${ports:+$ports,}$port"
    done
    echo "== $store, $count process(es); load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
    servers_before=$(cpu_seconds "${pids[@]}")
    db_before=$([ -z "$postmaster" ] && echo 0 || cpu_seconds "$postmaster")
    status=0
    "$build/bench/service_load" --ports "$ports" --seconds "$seconds" --rate "$rate" --first-syncs "$first" \
      --first-sync-rounds "$rounds" || status=$?
    servers_after=$(cpu_seconds "${pids[@]}")
    db_after=$([ -z "$postmaster" ] && echo 0 || cpu_seconds "$postmaster")
    cpu="tesmel-server $(awk -v a="$servers_before" -v b="$servers_after" 'BEGIN { printf "%.1f", b - a }') s"
    [ -z "$postmaster" ] || cpu="$cpu, PostgreSQL $(awk -v a="$db_before" -v b="$db_after" 'BEGIN { printf "%.1f", b - a }') s"
    echo "CPU used: $cpu; load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
    stop_servers
    if [ "$status" -ne 0 ]; then
      echo "service_load.sh: FAILED on $store with $count process(es): requests failed (listed above)" >&2
      exit 1
    fi
  done
done
