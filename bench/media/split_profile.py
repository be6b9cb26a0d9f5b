#!/usr/bin/env python3
"""Splits a media_bench profile by side: the holder's calling thread, the bare path's and the decode thread.

    perf record -F 4000 --call-graph dwarf -o /tmp/hap.data build/bin/media_bench --only=3 --runs=3 --frames=400
    perf script -i /tmp/hap.data -F tid,ip,sym --no-inline > /tmp/hap.txt
    bench/media/split_profile.py /tmp/hap.txt

Prints the samples of each side, the callees just below each side's step, and the samples by kind of
work (packet reads, decompression, upload, waking the decoder, ...)."""
import collections
import re
import sys

SIDES = [("HolderRun::step", "holder caller"), ("BareRun::step", "bare caller"),
         ("MovieDecoder::threadMain", "decode thread")]
KINDS = [("packet read", re.compile(r"av_read_frame")),
         ("decompression", re.compile(r"decompressFrame|decodeFrame|decodeHap|snappy")),
         ("upload", re.compile(r"updatePlane|uploadPlane|Texture::update|glCompressed")),
         ("waking the decoder", re.compile(r"notify|futex_wake")),
         ("glFinish", re.compile(r"glFinish")), ("seek", re.compile(r"seekToTime")),
         ("frameForTime", re.compile(r"frameForTime"))]


def read_samples(path):
    samples, current = [], None
    with open(path, errors="replace") as f:
        for line in f:
            if not line.strip():
                if current:
                    samples.append(current)
                current = None
            elif current is None:
                # A sample's first line names its thread; perf pads a short id with spaces.
                current = (line.split()[0], [])
            else:
                parts = line.strip().split(None, 1)
                current[1].append(parts[1] if len(parts) > 1 else "?")
    if current:
        samples.append(current)
    return samples


def side_of(stack):
    for frame in stack:
        for marker, side in SIDES:
            if marker in frame:
                return side, stack.index(frame)
    return "other", -1


def kind_of(stack):
    for name, pattern in KINDS:
        if any(pattern.search(frame) for frame in stack):
            return name
    return "rest"


def main():
    samples = read_samples(sys.argv[1])
    counts, threads = collections.Counter(), collections.defaultdict(set)
    callees, kinds = collections.defaultdict(collections.Counter), collections.defaultdict(collections.Counter)
    for tid, stack in samples:
        side, at = side_of(stack)
        counts[side] += 1
        threads[side].add(tid)
        if side == "other":
            continue
        callees[side][stack[at - 1] if at > 0 else "(self)"] += 1
        kinds[side][kind_of(stack)] += 1
    for side, n in counts.most_common():
        print(f"{side}: {n} samples, {len(threads[side])} threads")
    for side in callees:
        print(f"== {side}: by kind {dict(kinds[side].most_common())}")
        for callee, n in callees[side].most_common(15):
            print(f"  {n:5d} {callee}")


if __name__ == "__main__":
    main()
