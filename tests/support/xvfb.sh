# Sourced: starts an Xvfb display of our own (Xvfb picks a free number and writes it to
# fd 4), exports DISPLAY, and stops the display when the shell exits.
xvfb_display_file=$(mktemp)
Xvfb -displayfd 4 -screen 0 1280x1024x24 -nolisten tcp 4>"$xvfb_display_file" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true; rm -f "$xvfb_display_file"' EXIT
for _ in $(seq 100); do [ -s "$xvfb_display_file" ] && break; sleep 0.05; done
export DISPLAY=":$(cat "$xvfb_display_file")"
