#!/usr/bin/env bash
# Runs one libFuzzer target for a while, growing its corpus in tests/fuzz/corpus/NAME.
#   scripts/fuzz.sh NAME [SECONDS]     (default 600 s)
# Findings (crashing inputs) land in tests/fuzz/findings/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
name=${1:?usage: fuzz.sh NAME [SECONDS]}; seconds=${2:-600}
dir="$root/build/fuzz"
if [ ! -f "$dir/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTESMEL_FUZZ=ON -DTESMEL_SANITIZE=ON -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
fi
cmake --build "$dir" --target "$name"
mkdir -p "$root/tests/fuzz/corpus/$name" "$root/tests/fuzz/findings"
"$dir/$(cd "$dir" && find . -name "$name" -type f -perm -u+x | head -1)" \
  -max_total_time="$seconds" -artifact_prefix="$root/tests/fuzz/findings/$name-" \
  "$root/tests/fuzz/corpus/$name"
