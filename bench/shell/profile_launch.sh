#!/bin/sh
# Profiles one launch of JEXO5 that opens a project, through startup_bench, with perf: the open
# (from exec until SIGTERM) or the quit (from SIGTERM to the end), then prints the functions the
# main thread spends that time in, by inclusive share. startup_bench's own figures for the
# profiled launch include perf's cost.
#
#   bench/shell/profile_launch.sh open|quit PROJECT [BUILD_DIR] [ROOT_FUNCTION]
#
# PROJECT: e.g. one `object_count_bench --save-project=DIR/Layers.jexo5` writes (1 000 layers).
# ROOT_FUNCTION: only samples under it are counted (default: ProjectFileManager::openProject for
# open, every sample for quit). The perf data stays in $PROFILE_DIR (default a new /tmp folder).
set -eu
what=${1:?open or quit}
project=${2:?project path}
build=$(cd "${3:-$(dirname "$0")/../../build}" && pwd)
root=${4:-}
[ -z "$root" ] && [ "$what" = open ] && root=ProjectFileManager::openProject
out=${PROFILE_DIR:-$(mktemp -d /tmp/profile_launch.XXXXXX)}
wrapper="$out/jexo5-under-perf.sh"
# The quit frees deep object graphs: with less stack copied, its samples lose every caller
# above the allocator's frames.
record="perf record -q -F 499 --call-graph dwarf,65528"
# startup_bench's launches with no project (for its baseline) run unprofiled.
plain="[ \$# -eq 0 ] && exec \"$build/bin/JEXO5\""
if [ "$what" = open ]; then
  cat >"$wrapper" <<EOF
#!/bin/sh
$plain
exec $record -o "$out/open.\$\$.data" -- "$build/bin/JEXO5" "\$@"
EOF
else
  # perf attaches when SIGTERM arrives, then passes it on.
  cat >"$wrapper" <<EOF
#!/bin/sh
$plain
"$build/bin/JEXO5" "\$@" &
child=\$!
on_term() {
  $record -o "$out/quit.\$\$.data" -p \$child &
  perf=\$!
  sleep 0.3
  kill -TERM \$child
}
trap on_term TERM
wait \$child || true
wait \$child 2>/dev/null || true
[ -n "\${perf:-}" ] && kill -INT \$perf && wait \$perf
EOF
fi
chmod +x "$wrapper"
"$build/bin/startup_bench" --project="$project" --runs=1 --binary="$wrapper" >"$out/startup_bench.txt" 2>&1 || true
# The largest recording (startup_bench may launch more than once), its main thread's samples (the
# thread named as the process), under the root when one is given.
# shellcheck disable=SC2012 # the recordings this script named
data=$(ls -S "$out"/"$what".*.data | head -1)
perf script -i "$data" 2>/dev/null | python3 -c '
import sys, collections
root = sys.argv[1]
samples = []; stack = []; tid = None
for line in sys.stdin:
    line = line.rstrip()
    if not line:
        if stack: samples.append((tid, stack))
        stack = []
        continue
    if line[0] not in " \t":
        # "comm tid time: ..." or "comm pid/tid time: ..."; a thread name may hold spaces.
        head = line.split(":")[0].split()
        tid = int(head[-2].split("/")[-1])
        continue
    parts = line.split(None, 1)
    if len(parts) == 2: stack.append(parts[1].rsplit(" (", 1)[0].split("+0x")[0])
if stack: samples.append((tid, stack))
main = min((t for t, _ in samples), default=None)  # the first thread: the process id
incl = collections.Counter(); total = hit = 0
for t, frames in samples:
    if t != main: continue
    total += 1
    if root and not any(root in f for f in frames): continue
    hit += 1
    for f in set(frames): incl[f] += 1
print(f"{hit} of {total} main-thread samples (499 Hz) under", root or "everything")
for f, c in incl.most_common(80): print(f"{100 * c / max(hit, 1):6.1f}%  {f[:140]}")
' "$root"
echo "perf data and startup_bench's output: $out"
