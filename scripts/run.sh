#!/usr/bin/env bash
# Sets up the machine, builds Tesmel and starts it (needs a display).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" release
exec "$root/build/release/host/tesmel" "$@"
