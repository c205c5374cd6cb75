#!/bin/sh
# Runs a command on a private Xvfb display (1920x1080, 24-bit). The server picks a free display
# number itself (-displayfd) and writes it once it takes clients, so tests started in parallel never
# race for one and nothing waits by the clock. -noreset: a server that resets when its last client
# leaves drops a client connecting meanwhile, and one test program opens many windows in turn.
set -u
dir=$(mktemp -d)
mkfifo "$dir/display"
Xvfb -displayfd 3 -noreset -screen 0 1920x1080x24 -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
server=$!
trap 'kill "$server" 2>/dev/null; rm -rf "$dir"; exit 143' INT TERM
# Empty when the server ends before it is ready; the bound only catches a server that hangs.
number=$(timeout 120 head -n 1 "$dir/display")
if [ -z "$number" ]; then
  echo "with_display: Xvfb did not start" >&2
  cat "$dir/log" >&2
  kill "$server" 2>/dev/null
  rm -rf "$dir"
  exit 1
fi
DISPLAY=":$number" "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
rm -rf "$dir"
exit "$status"
