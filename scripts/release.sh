#!/usr/bin/env bash
# Builds a release: the per-user archive (the install tree as .tar.gz), its minisign
# signature, the .deb, and latest.json for the update endpoint.
#
#   scripts/release.sh --secret-key KEY --public-key KEY.pub --base-url URL [--out DIR] [--build-dir DIR]
#
# --secret-key / --public-key  the minisign key pair (`minisign -G`); the public key is built
#                              into the release, so it can check the next update
# --base-url                   where the archive will be served (the manifest names
#                              BASE-URL/<archive name>); the manifest itself is served at
#                              BASE-URL/latest.json, the update endpoint of the build
# --out                        where the files go (default: dist/)
# --build-dir                  an already configured build tree to package as it is
#                              (tests use this); by default build/dist is configured
#                              with the endpoint and the key and built
# The secret key may be password-protected: minisign then asks for the password.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
secret_key="" public_key="" base_url="" out="$root/dist" build=""
while [ $# -gt 0 ]; do
  case "$1" in
    --secret-key) secret_key=$2; shift 2 ;;
    --public-key) public_key=$2; shift 2 ;;
    --base-url) base_url=${2%/}; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --build-dir) build=$2; shift 2 ;;
    *) echo "release.sh: unknown argument $1 (see the comment at the top)" >&2; exit 2 ;;
  esac
done
[ -f "$secret_key" ] || { echo "release.sh: --secret-key FILE is required" >&2; exit 2; }
[ -f "$public_key" ] || { echo "release.sh: --public-key FILE is required" >&2; exit 2; }
case "$base_url" in
  https://*|http://127.0.0.1*|http://localhost*) ;;
  *) echo "release.sh: --base-url must be an https:// URL" >&2; exit 2 ;;
esac
case "$base_url" in *[\"\\\ ]*) echo "release.sh: --base-url holds a quote, a backslash or a blank" >&2; exit 2 ;; esac

if [ -z "$build" ]; then
  build="$root/build/dist"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    -DTESMEL_UPDATE_ENDPOINT="$base_url/latest.json" \
    -DTESMEL_UPDATE_PUBLIC_KEY="$(base64 -w0 "$public_key")" >/dev/null
  cmake --build "$build"
fi
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "release.sh: no version in $build/CMakeCache.txt" >&2; exit 1; }

mkdir -p "$out"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cmake --install "$build" --prefix "$stage/tree" --strip >/dev/null
archive="tesmel-$version-linux-x86_64.tar.gz"
tar --sort=name --owner=0 --group=0 --numeric-owner -C "$stage/tree" -czf "$out/$archive" .
minisign -S -q -s "$secret_key" -m "$out/$archive" -t "tesmel $version"
(cd "$build" && cpack -G DEB -B "$stage/deb" >/dev/null)
cp "$stage"/deb/*.deb "$out/"

signature=$(base64 -w0 "$out/$archive.minisig")
pub_date=$(date -u +%Y-%m-%dT%H:%M:%SZ)
entry="{\"url\":\"$base_url/$archive\",\"signature\":\"$signature\"}"
printf '{"version":"%s","pub_date":"%s","platforms":{"linux-x86_64-app":%s,"linux-x86_64":%s}}\n' \
  "$version" "$pub_date" "$entry" "$entry" >"$out/latest.json"
echo "release $version in $out: $archive (+ .minisig), $(cd "$out" && ls *.deb), latest.json"
