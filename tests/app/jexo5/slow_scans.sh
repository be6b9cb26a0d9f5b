#!/bin/sh
# Starts JEXO5 with a private home whose user folders hold slow and hostile files: many large
# compositions in the composition-mode, text- and image-source and effect folders, a 4 MB shader
# among the composition modes, a 4 MB ISF shader, and 50 000 entries in each of the templates and
# colour-theme folders (listed off the main thread, then put in the menus). The launch must finish (the welcome window
# and a new project) while those folders are still being read, and SIGTERM must end the
# process without reading them to the end.
# Usage: slow_scans.sh JEXO5-binary [wrapper...]
set -u
exe=$1; shift
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export JEXO_HOME="$home" JEXO_LOG_TO_STDERR=1
user="$home/data/JEXO"
for f in qcTextSources qcImageSources qcCompModes qcFX glslCompModes ISF templates Themes; do mkdir -p "$user/$f"; done

# One composition of 12 MB with 600 000 elements, linked under many names (one copy on disk).
awk 'BEGIN {
  printf "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>rootPatch</key>"
  printf "<dict><key>state</key><array>"
  for (i = 0; i < 600000; i++) printf "<integer>1</integer>"
  print "</array></dict></dict></plist>"
}' >"$home/big.qtz"
for i in $(seq 1 20); do
  for f in qcTextSources qcImageSources qcCompModes qcFX; do ln "$home/big.qtz" "$user/$f/Big $i.qtz"; done
done
# A 4 MB mode whose needles fill it, and a 4 MB shader.
awk 'BEGIN { for (i = 0; i < 120000; i++) print "CompositeTop CompositeBottom;" }' >"$user/glslCompModes/Needles.fs"
awk 'BEGIN { print "/*{ \"CATEGORIES\": [\"Slow\"], \"INPUTS\": [] }*/"; for (i = 0; i < 130000; i++) print "// a comment line" }' \
  >"$user/ISF/Long.fs"

# 50 000 empty templates and themes.
(cd "$user/templates" && seq -f "t%05g" 0 49999 | xargs touch)
(cd "$user/Themes" && seq -f "Theme %05g.jexocolors" 0 49999 | tr '\n' '\0' | xargs -0 touch)

log="$home/out.log"
# shellcheck disable=SC2086
"$@" "$exe" >"$log" 2>&1 &
pid=$!
fail() { echo "$1"; cat "$log"; kill -9 "$pid" 2>/dev/null; exit 1; }
slowDone() { grep -q -e "the composition-mode folders are read" -e "the text and image source folders are read" "$log"; }

i=0
until grep -q "JEXO5 launch finished" "$log" 2>/dev/null; do
  i=$((i + 1))
  [ $i -gt 900 ] && fail "JEXO5 did not finish its launch"
  kill -0 $pid 2>/dev/null || fail "JEXO5 ended during its launch"
  sleep 0.1
done
slowDone && fail "the launch waited for the folders to be read"
# A scan is still reading one of the slow folders: its marker names the file.
i=0
until grep -l -e /qcTextSources/ -e /qcImageSources/ -e /qcCompModes/ "$home"/state/*/reading/* >/dev/null 2>&1; do
  i=$((i + 1))
  slowDone && fail "the slow folders were read before the launch's end was seen"
  [ $i -gt 300 ] && fail "no scan of the slow folders runs after the launch"
  sleep 0.1
done

# The listings end on their own queues, while the slow folders are still being read.
i=0
until grep -q "the template folders are read" "$log" && grep -q "the colour theme folders are read" "$log"; do
  i=$((i + 1))
  [ $i -gt 300 ] && fail "the templates and themes folders were not listed off the main thread"
  kill -0 $pid 2>/dev/null || fail "JEXO5 ended while the folders were listed"
  sleep 0.1
done

target=$(sed -n 's/.*JEXO5\[\([0-9]*\)\] JEXO5 main window shown.*/\1/p' "$log" | head -n 1)
kill -TERM "${target:-$pid}"
wait $pid; rc=$?
[ $rc -eq 0 ] || fail "JEXO5 exited with $rc"
grep -q "JEXO5 finished" "$log" || fail "JEXO5 did not finish cleanly"
slowDone && fail "the quit waited for the folders to be read"
cat "$log"
exit 0
