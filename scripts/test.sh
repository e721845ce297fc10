#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" test
"$root/scripts/build.sh" release
for layer in "$root"/scripts/test.d/*.sh; do
  [ -e "$layer" ] || continue
  echo "== ${layer#$root/}"
  bash "$layer"
done
cd "$root/build/test"
ctest --output-on-failure -j "$jobs"
