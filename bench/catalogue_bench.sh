#!/usr/bin/env bash
# The catalogue's cost and the lookup's time on a tree of sparse files: the whole run with
# --catalogue against the same run without it, in pairs taken in turn (median and range of the
# wall times and of the ratio pair by pair, and A's peak memory); then --where on the catalogue of
# that run, for a piece of a name, a name pattern and a path pattern. Prints figures; asserts
# nothing.
# Usage: bench/catalogue_bench.sh [BUILD_DIR]
#   TREVISK: the binary (default BUILD_DIR/trevisk)
#   TREE ("deep:1000000"): SHAPE:FILES, made by bench/make_scan_tree.py under TMPDIR and removed
#   RUNS (7): pairs of runs per comparison; TIMEOUT (600) bounds every run, seconds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
export TREVISK=${TREVISK:-$build/trevisk}
export MAKE_TREE=$root/bench/make_scan_tree.py
export TREE=${TREE:-deep:1000000}
export RUNS=${RUNS:-7}
export TIMEOUT=${TIMEOUT:-600}

exec python3 - <<'PY'
import os, shutil, signal, statistics, subprocess, sys, tempfile, time

env = os.environ
trevisk, runs = env["TREVISK"], int(env["RUNS"])
signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))  # so that the tree is removed

def run_measured(command, status=(0,)):
    """Wall seconds and peak resident MiB of one run, the child's own accounting."""
    start = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        try:
            fd = os.open(os.devnull, os.O_RDWR)
            os.dup2(fd, 1)
            os.dup2(fd, 2)
            os.execvp(command[0], command)
        finally:
            os._exit(127)
    _, waited, usage = os.wait4(pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(waited) not in status:
        raise RuntimeError("%s: exit %d" % (" ".join(command), os.waitstatus_to_exitcode(waited)))
    return elapsed, usage.ru_maxrss / 1024.0

def spread(values, fmt="%.3f"):
    return (fmt + " [" + fmt + " .. " + fmt + "]") % (statistics.median(values), min(values),
                                                       max(values))

def paired(a, b, label):
    """A and B in turn, RUNS pairs after one warm-up each: medians, ranges, ratio pair by pair."""
    run_measured(a)
    run_measured(b)
    wa, wb, ma, mb, ratios = [], [], [], [], []
    for _ in range(runs):
        ta, peak_a = run_measured(a)
        tb, peak_b = run_measured(b)
        wa.append(ta), wb.append(tb), ma.append(peak_a), mb.append(peak_b), ratios.append(ta / tb)
    print("  %s\n    A %s s, B %s s, A/B %s; peak A %.1f MiB, B %.1f MiB" %
          (label, spread(wa), spread(wb), spread(ratios, "%.2f"), statistics.median(ma),
           statistics.median(mb)))

def timed(command, label):
    """RUNS runs after one warm-up: median and range of the wall time."""
    run_measured(command, (0, 1))
    walls = [run_measured(command, (0, 1))[0] for _ in range(runs)]
    print("    %-42s %s s" % (label, spread(walls)))

base = tempfile.mkdtemp(prefix="trevisk-catalogue-bench-")
try:
    shape, files = env["TREE"].split(":")
    tree = os.path.join(base, "%s%s" % (shape, files))
    subprocess.run([sys.executable, env["MAKE_TREE"], shape, files, tree], check=True)
    catalogue = os.path.join(base, "catalogue.jsonl")
    plan = os.path.join(base, "plan.json")
    print("%s tree of %s files; load: %s" % (shape, files, os.getloadavg()))
    bare = [trevisk, "-m", "bd", "-o", os.devnull, tree]
    with_catalogue = [trevisk, "-m", "bd", "-o", os.devnull, "--catalogue", catalogue, tree]
    print("  paired wall seconds, median [min .. max], A vs B:")
    paired(with_catalogue, bare, "--catalogue FILE vs without, -o /dev/null")
    paired([trevisk, "-m", "bd", "-o", os.devnull, "--catalogue", os.devnull, tree], bare,
           "--catalogue /dev/null vs without")
    paired([trevisk, "-m", "bd", "-o", plan, "--catalogue", catalogue, tree],
           [trevisk, "-m", "bd", "-o", plan, tree], "--catalogue FILE vs without, -o FILE")
    subprocess.run(with_catalogue, check=True)
    with open(catalogue, "rb") as f:
        lines = sum(1 for _ in f)
    print("  catalogue: %d bytes, %d lines; wall seconds of the lookup, median [min .. max]:" %
          (os.path.getsize(catalogue), lines))
    for pattern in ("file42.bin", "*42.bin", "*/level1/*/file4?.bin", "no such name"):
        timed([trevisk, "--where", pattern, catalogue], "--where '%s'" % pattern)
    print("  load at the end: %s" % (os.getloadavg(),))
finally:
    shutil.rmtree(base, ignore_errors=True)
PY
