#!/usr/bin/env bash
# Sets up the machine, builds Tesmel and runs it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" release
exec "$root/build/release/tools/tesmel-tool/tesmel-tool" validate-dict "$root/data/sample-words.json" "$@"
