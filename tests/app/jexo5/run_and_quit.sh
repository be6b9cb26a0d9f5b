#!/bin/sh
# Starts JEXO5 with a private home, waits until its main window is shown, asks it to quit
# with SIGTERM and checks that it ends cleanly and logged its way through.
# Usage: run_and_quit.sh JEXO5-binary [wrapper...]
set -u
exe=$1; shift
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export JEXO_HOME="$home" JEXO_LOG_TO_STDERR=1
"$@" "$exe" >"$home/out.log" 2>&1 &
pid=$!
i=0
until grep -q "JEXO5 main window shown" "$home/out.log" 2>/dev/null; do
  i=$((i + 1))
  if [ $i -gt 300 ] || ! kill -0 $pid 2>/dev/null; then
    echo "JEXO5 did not show its main window"; cat "$home/out.log"; kill -9 $pid 2>/dev/null; exit 1
  fi
  sleep 0.1
done
# xvfb-run forwards nothing: signal JEXO5 itself.
target=$(pgrep -n -f "^$exe" || echo $pid)
kill -TERM "$target"
wait $pid; rc=$?
cat "$home/out.log"
[ $rc -eq 0 ] || { echo "JEXO5 exited with $rc"; exit 1; }
grep -q "JEXO5 finished" "$home/out.log" || { echo "JEXO5 did not finish cleanly"; exit 1; }
ls "$home"/state/JEXO5/JEXO5/*.log >/dev/null || { echo "no log file"; exit 1; }
