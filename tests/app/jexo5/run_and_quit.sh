#!/bin/sh
# Starts JEXO5 with a private home, waits until its main window is shown, asks it to quit
# with a signal and checks that it ends cleanly, saved its window set and logged its way
# through. With RELAUNCH=1 it starts a second time in the same home and checks that the window
# set comes back. FILES are handed on the command line; each missing one must be reported
# while the launch goes on.
# Usage: [SIG=TERM|INT] [RELAUNCH=1] [FILES="a b"] run_and_quit.sh JEXO5-binary [wrapper...]
set -u
exe=$1; shift
sig=${SIG:-TERM}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export JEXO_HOME="$home" JEXO_LOG_TO_STDERR=1

run_once() {
  log=$1; shift
  # shellcheck disable=SC2086
  "$@" "$exe" ${FILES:-} >"$log" 2>&1 &
  pid=$!
  i=0
  until grep -q "JEXO5 main window shown" "$log" 2>/dev/null; do
    i=$((i + 1))
    if [ $i -gt 300 ] || ! kill -0 $pid 2>/dev/null; then
      echo "JEXO5 did not show its main window"; cat "$log"; kill -9 $pid 2>/dev/null; exit 1
    fi
    sleep 0.1
  done
  # xvfb-run forwards nothing: signal JEXO5 itself, by the pid its own log lines carry (other
  # tests may run the same binary at the same time).
  target=$(sed -n 's/.*JEXO5\[\([0-9]*\)\] JEXO5 main window shown.*/\1/p' "$log" | head -n 1)
  kill -"$sig" "${target:-$pid}"
  wait $pid; rc=$?
  cat "$log"
  [ $rc -eq 0 ] || { echo "JEXO5 exited with $rc"; exit 1; }
  grep -q "JEXO5 finished" "$log" || { echo "JEXO5 did not finish cleanly"; exit 1; }
  grep -q "JEXO5 saved its window set" "$log" || { echo "JEXO5 did not save on SIG$sig"; exit 1; }
}

run_once "$home/out.log" "$@"
ls "$home"/state/JEXO5/JEXO5/*.log >/dev/null || { echo "no log file"; exit 1; }
grep -q "mainWindow" "$home"/config/JEXO5/JEXO5.plist || { echo "the window set was not saved"; exit 1; }
for f in ${FILES:-}; do
  [ -e "$f" ] && continue
  grep -q "cannot open $f: no such file" "$home/out.log" || { echo "no message for the missing $f"; exit 1; }
done
if [ "${RELAUNCH:-0}" = 1 ]; then
  run_once "$home/out2.log" "$@"
  grep -q "JEXO5 restored the window set" "$home/out2.log" || { echo "the second launch did not restore the window set"; exit 1; }
fi
exit 0
