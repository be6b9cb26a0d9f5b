#!/bin/sh
# One application per home, with the real binary: a second launch on a home whose JEXO5 runs
# hands it its file (an image ffmpeg made) and ends without a window of its own; a launch on
# another home runs its own; both quit cleanly. Usage: one_app_per_home.sh JEXO5-binary
set -u
exe=$1
work=$(mktemp -d)
trap 'kill -9 $first $other 2>/dev/null; rm -rf "$work"' EXIT
first=""; other=""
mkdir -p "$work/one" "$work/two"
ffmpeg -loglevel error -f lavfi -i color=c=red:s=64x48 -frames:v 1 "$work/handed.png" || exit 1
export JEXO_LOG_TO_STDERR=1

# Waits until the log holds the text, while the process lives (about 30 s at most).
wait_for() {
  i=0
  until grep -q "$2" "$1" 2>/dev/null; do
    i=$((i + 1))
    if [ $i -gt 300 ] || ! kill -0 "$3" 2>/dev/null; then echo "no \"$2\" in $1"; cat "$1"; exit 1; fi
    sleep 0.1
  done
}

JEXO_HOME="$work/one" "$exe" >"$work/first.log" 2>&1 &
first=$!
wait_for "$work/first.log" "JEXO5 launch finished" $first

# The second launch on the same home: it hands the image over and ends at once, with 0,
# writing nothing into the home (no log file of its own).
logs_before=$(ls "$work/one/state/JEXO5/JEXO5" | wc -l)
JEXO_HOME="$work/one" timeout 60 "$exe" "$work/handed.png" >"$work/second.log" 2>&1
rc=$?
cat "$work/second.log"
[ $rc -eq 0 ] || { echo "the second launch ended with $rc"; exit 1; }
grep -q "handed it 1 file(s), ending this launch" "$work/second.log" || { echo "the second launch did not hand its file"; exit 1; }
! grep -q "main window shown" "$work/second.log" || { echo "the second launch showed a window of its own"; exit 1; }
[ "$(ls "$work/one/state/JEXO5/JEXO5" | wc -l)" = "$logs_before" ] || { echo "the second launch wrote a log file"; exit 1; }
wait_for "$work/first.log" "JEXO5 was handed 1 file(s) by another launch on this home" $first
wait_for "$work/first.log" "file handed.png started load" $first

# Another home runs its own application beside the first.
JEXO_HOME="$work/two" "$exe" >"$work/other.log" 2>&1 &
other=$!
wait_for "$work/other.log" "JEXO5 launch finished" $other
kill -0 $first || { echo "the first application ended"; exit 1; }

for pid in $first $other; do kill -TERM $pid; done
wait $first; rc1=$?
wait $other; rc2=$?
first=""; other=""
cat "$work/first.log"
[ $rc1 -eq 0 ] && [ $rc2 -eq 0 ] || { echo "the applications ended with $rc1 and $rc2"; exit 1; }
grep -q "JEXO5 finished" "$work/first.log" && grep -q "JEXO5 finished" "$work/other.log" || { echo "not finished cleanly"; exit 1; }
grep -q "cannot open" "$work/first.log" && { echo "the handed file was not opened"; exit 1; }
exit 0
