#!/usr/bin/env bash
# Runs a command inside a private session bus with a throw-away HOME and data folders.
#   with-secret-service.sh keyring CMD...   an unlocked gnome-keyring holds the secrets
#   with-secret-service.sh none CMD...      no Secret Service can be started on the bus
#   with-secret-service.sh locked CMD...    gnome-keyring runs, but no keyring was unlocked
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mode=$1; shift
if [ -z "${TESMEL_IN_PRIVATE_BUS:-}" ]; then
  home=$(mktemp -d "${TMPDIR:-/tmp}/tesmel-home.XXXXXX")
  # Processes of the private session (they carry its HOME): services the bus started may
  # still be ending, and writing into HOME, when the session is over.
  session_processes() { { grep -lsxzF "HOME=$home" /proc/[0-9]*/environ || true; } | cut -d/ -f3; }
  remove_home() {
    for _ in $(seq 100); do [ -z "$(session_processes)" ] && break; sleep 0.05; done
    local left; left=$(session_processes)
    if [ -n "$left" ]; then
      echo "with-secret-service.sh: stopping what the session left running: $left" >&2
      kill $left 2>/dev/null || true
      for _ in $(seq 100); do [ -z "$(session_processes)" ] && break; sleep 0.05; done
    fi
    rm -rf "$home"
  }
  trap remove_home EXIT
  runtime="$home/runtime"; mkdir -m 0700 "$runtime"
  config=()
  [ "$mode" = none ] && config=(--config-file="$here/no-secret-service-bus.conf")
  env -u DBUS_SESSION_BUS_ADDRESS -u GNOME_KEYRING_CONTROL \
    HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
    XDG_RUNTIME_DIR="$runtime" NO_AT_BRIDGE=1 TESMEL_IN_PRIVATE_BUS=1 \
    dbus-run-session "${config[@]}" -- "$0" "$mode" "$@" 2> >(grep -v 'Failed to set fd limit' >&2)
  exit
fi
case "$mode" in
  keyring)
    # Creates and unlocks the login keyring non-interactively; the daemon stays on this bus.
    eval "$(printf 'tesmel-test' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)"
    export GNOME_KEYRING_CONTROL ;;
  locked)
    gnome-keyring-daemon --start --components=secrets >/dev/null ;;
  none) ;;
  *) echo "with-secret-service.sh: unknown mode '$mode'" >&2; exit 2 ;;
esac
exec "$@"
