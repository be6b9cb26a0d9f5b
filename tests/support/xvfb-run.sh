#!/bin/sh
# Runs a command on an X server of its own (Xvfb) and answers the command's exit status. The
# server takes a free display itself and says which (-displayfd), so runs that start at the same
# time never take one display, as two xvfb-run -a can: the real-window tests run in parallel.
# Usage: xvfb-run.sh WIDTHxHEIGHTxDEPTH command [argument...]
set -u
screen=$1
shift
dir=$(mktemp -d) || exit 1
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$dir/display" 2>"$dir/server.log" &
server=$!
# The number arrives once the server accepts connections.
until [ -s "$dir/display" ]; do
  if ! kill -0 "$server" 2>/dev/null; then
    echo "xvfb-run.sh: Xvfb did not start:" >&2
    cat "$dir/server.log" >&2
    exit 1
  fi
  sleep 0.02
done
DISPLAY=:$(head -n 1 "$dir/display") "$@"
