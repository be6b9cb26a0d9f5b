#!/usr/bin/env python3
"""Where a launch that opens a project spends its time, mark by mark.

Launches JEXO5 on the current display with a project, follows its log, and at each mark of the
launch prints the wall time since the exec beside the processor time and the run-queue wait of
the main thread and of all threads (from /proc/PID/task/*/schedstat). Wall time that is neither
is time the thread slept: a timer, a lock, the X server, the disk.

  xvfb-run -a bench/shell/launch_marks.py [--runs=N] BINARY PROJECT

The launches use a home of their own under /tmp (the first launch fills its caches and is not
printed); run it beside a load to see what the load takes from the main thread.
"""
import glob
import os
import subprocess
import sys
import tempfile
import time

MARKS = [
    ("main window shown", "main window shown"),
    ("services up", "services up"),
    ("empty project", "-[ProjectFileManager newProject]"),
    ("open begins", "_openProject:presentAsNewProject:]"),
    ("opened project", "JEXO5 opened project"),
    ("first frame", "probe: a layer shows its first frame"),
    ("clips read", "probe: the clips are read"),
]


def schedstat(pid, tid):
    """Milliseconds on a processor and waiting for one, or None once the thread is gone."""
    try:
        with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
            run, wait = f.read().split()[:2]
        return int(run) / 1e6, int(wait) / 1e6
    except (OSError, ValueError):
        return None


def all_threads(pid):
    run = wait = 0.0
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return run, wait
    for tid in tids:
        s = schedstat(pid, tid)
        if s:
            run += s[0]
            wait += s[1]
    return run, wait


def launch(binary, project, home, timeout=60.0):
    logs = os.path.join(home, "state")
    before = set(glob.glob(logs + "/**/*.log", recursive=True))
    env = dict(os.environ, JEXO_HOME=home, JEXO_OPEN_PROBE="1")
    start = time.monotonic()
    app = subprocess.Popen([binary, project], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    seen, log, pending = [], None, ""
    try:
        while time.monotonic() - start < timeout and len(seen) < len(MARKS) and app.poll() is None:
            if log is None:
                new = set(glob.glob(logs + "/**/*.log", recursive=True)) - before
                if new:
                    log = open(new.pop(), errors="replace")
            if log:
                pending += log.read()
                while "\n" in pending:
                    line, pending = pending.split("\n", 1)
                    for name, text in MARKS:
                        if text in line and name not in (s[0] for s in seen):
                            main = schedstat(app.pid, app.pid) or (0.0, 0.0)
                            seen.append((name, (time.monotonic() - start) * 1000, main, all_threads(app.pid)))
            time.sleep(0.002)
    finally:
        app.terminate()
        try:
            app.wait(10)
        except subprocess.TimeoutExpired:
            app.kill()
            app.wait()
        if log:
            log.close()
    return seen


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--runs=")]
    runs = next((int(a[7:]) for a in sys.argv[1:] if a.startswith("--runs=")), 3)
    if len(args) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    binary, project = args
    with tempfile.TemporaryDirectory(prefix="launch-marks-") as home:
        launch(binary, project, home)  # fills the caches
        for run in range(1, runs + 1):
            with open("/proc/loadavg") as f:
                load = f.read().split()[0]
            print(f"run {run} (load {load}): ms since the exec; processor time and run-queue wait")
            print(f"  {'mark':16s} {'wall':>6s} {'main cpu':>9s} {'main wait':>10s} {'all cpu':>8s} {'all wait':>9s}")
            for name, wall, main_, all_ in launch(binary, project, home):
                print(f"  {name:16s} {wall:6.0f} {main_[0]:9.0f} {main_[1]:10.0f} {all_[0]:8.0f} {all_[1]:9.0f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
