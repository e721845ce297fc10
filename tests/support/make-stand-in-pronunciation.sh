#!/usr/bin/env bash
# Writes a one-word pronunciation folder (index and recording of "light") into $1, for
# builds made before the dictionary builder's recordings are in the tree. The recording is
# synthesized here, 44.1 kHz constant bit rate like the shipped ones.
set -euo pipefail
out=$1
mkdir -p "$out"
wav=$(mktemp --suffix=.wav)
trap 'rm -f "$wav"' EXIT
espeak-ng -v en-us -w "$wav" light
lame --quiet -b 48 --resample 44.1 -m m "$wav" "$out/pron_light.mp3"
cat > "$out/pronunciation.json" <<'JSON'
{"_doc":"Stand-in made at build time; replaced by the built recordings.","format":"audio-24khz-48kbitrate-mono-mp3","voice":"espeak-ng","items":{"light":{"file":"pron_light.mp3","fp":"0000000000000000","generated":"2026-10-24","id":"light","ipa":"laɪt","pair":"right","set":"lr","voice":"espeak-ng"}}}
JSON
