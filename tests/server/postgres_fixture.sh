#!/usr/bin/env bash
# Starts or stops a throw-away PostgreSQL cluster on a loopback port for the server tests.
#   postgres_fixture.sh start STATE_DIR   writes STATE_DIR/url and STATE_DIR/data_dir
#   postgres_fixture.sh stop STATE_DIR
# As root the cluster runs as the postgres user, which PostgreSQL requires.
set -euo pipefail
action=$1
state=$2
bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
as_pg() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }

stop() {
  [ -f "$state/data_dir" ] || return 0
  data=$(cat "$state/data_dir")
  as_pg "$bin/pg_ctl" -D "$data/pgdata" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$data" "$state"
}

case "$action" in
  start)
    stop
    mkdir -p "$state"
    data=$(mktemp -d "${TMPDIR:-/tmp}/tesmel-pg.XXXXXX")
    echo "$data" > "$state/data_dir"
    [ "$(id -u)" -ne 0 ] || chown postgres "$data"
    as_pg "$bin/initdb" -D "$data/pgdata" -U postgres -A trust -E UTF8 --no-sync >"$state/initdb.log" 2>&1
    for try in 1 2 3 4 5 6 7 8; do
      port=$((20000 + RANDOM % 30000))
      if as_pg "$bin/pg_ctl" -D "$data/pgdata" -l "$data/server.log" -w -t 60 \
          -o "-p $port -k $data -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=400" \
          start >/dev/null 2>&1; then
        echo "postgresql://postgres@127.0.0.1:$port/postgres" > "$state/url"
        exit 0
      fi
    done
    echo "postgres_fixture: could not start PostgreSQL (see $data/server.log)" >&2
    exit 1
    ;;
  stop) stop ;;
  *) echo "postgres_fixture: start or stop" >&2; exit 2 ;;
esac
