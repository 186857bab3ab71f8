#!/usr/bin/env bash
# The scan against find, du -sb, fpart and trevisk's one-thread walk, on flat and deep trees of
# sparse files: paired runs (median and range of the wall times and of the ratio to find), peak
# memory (the child's own accounting, whose floor is this script's python, about 12 MiB), system
# calls per entry, runs on 1, 2, 4 and all cores, and a check that the output of the walk on all
# cores is the one-thread walk's, byte for byte. Prints figures; asserts nothing.
# Usage: bench/scan_bench.sh [BUILD_DIR]
#   TREVISK, SCAN_BENCH: the binaries (default BUILD_DIR/trevisk, BUILD_DIR/bench/scan_bench: the
#     walk alone, add_recursive_folder in process)
#   TREES ("flat:100000 deep:100000 flat:1000000 deep:1000000"): SHAPE:FILES, made by
#     bench/make_scan_tree.py under TMPDIR and removed at the end
#   RUNS (5): pairs of runs per comparison; CORES ("1 2 4 all"): the taskset rows
#   FULL_RUN=0 times the scan phase only (trevisk -c 99: the run ends after collecting the units)
#   TIMEOUT (600) bounds every run, seconds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
export TREVISK=${TREVISK:-$build/trevisk}
export SCAN_BENCH=${SCAN_BENCH:-$build/bench/scan_bench}
export MAKE_TREE=$root/bench/make_scan_tree.py
export TREES=${TREES:-flat:100000 deep:100000 flat:1000000 deep:1000000}
export RUNS=${RUNS:-5}
export CORES=${CORES:-1 2 4 all}
export FULL_RUN=${FULL_RUN:-1}
export TIMEOUT=${TIMEOUT:-600}

exec python3 - <<'PY'
import hashlib, os, shutil, signal, statistics, subprocess, sys, tempfile, time

env = os.environ
trevisk, runs, timeout = env["TREVISK"], int(env["RUNS"]), float(env["TIMEOUT"])
signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))  # so that the trees are removed
all_cores = sorted(os.sched_getaffinity(0))
BD = "25025314816"  # bytes on a single-layer Blu-ray: fpart's partition size

def run_measured(command, extra_env=None, status=0):
    """Wall seconds and peak resident MiB of one run, the child's own accounting."""
    start = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        try:
            fd = os.open(os.devnull, os.O_RDWR)
            os.dup2(fd, 1)
            os.dup2(fd, 2)
            os.execvpe(command[0], command, dict(env, **(extra_env or {})))
        finally:
            os._exit(127)
    _, waited, usage = os.wait4(pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(waited) != status:
        raise RuntimeError("%s: exit %d" % (" ".join(command[:3]),
                                           os.waitstatus_to_exitcode(waited)))
    return elapsed, usage.ru_maxrss / 1024.0

def digest(path):
    """A file's hash and size, read in pieces and removed: a child forked from this process
    counts this process's memory in its own peak, so this process stays small."""
    if not os.path.exists(path):
        return ("missing", 0)
    hashed, size = hashlib.sha256(), 0
    with open(path, "rb") as f:
        for piece in iter(lambda: f.read(1 << 20), b""):
            hashed.update(piece)
            size += len(piece)
    os.remove(path)
    return (hashed.hexdigest(), size)

def spread(values, fmt="%.3f"):
    return (fmt + " [" + fmt + " .. " + fmt + "]") % (statistics.median(values), min(values),
                                                       max(values))

def paired(a, b, label, a_env=None, b_env=None, a_status=0, b_status=0):
    """A and B in turn, RUNS pairs after one warm-up each: medians, ranges, ratio pair by pair."""
    run_measured(a, a_env, a_status)
    run_measured(b, b_env, b_status)
    wa, wb, ma, ratios = [], [], [], []
    for _ in range(runs):
        ta, peak = run_measured(a, a_env, a_status)
        tb, _ = run_measured(b, b_env, b_status)
        wa.append(ta), wb.append(tb), ma.append(peak), ratios.append(ta / tb)
    print("  %-40s %s s   vs %s s   ratio %s   A's peak %.1f MiB" %
          (label, spread(wa), spread(wb), spread(ratios, "%.2f"), statistics.median(ma)))
    return statistics.median(ratios)

def pinned(command, cores):
    return ["taskset", "-c", ",".join(str(c) for c in cores)] + command

def syscalls(command, extra_env, entries):
    if shutil.which("strace") is None:
        return "strace not installed"
    out = tempfile.mktemp(prefix="trevisk-strace-")
    try:
        subprocess.run(["strace", "-c", "-f", "-o", out] + command, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, env=dict(env, **(extra_env or {})),
                       timeout=timeout)
        rows = {}
        for line in open(out):
            parts = line.split()
            if len(parts) >= 5 and parts[0][0].isdigit() and parts[-1] != "total":
                calls = int(parts[3])
                rows[parts[-1]] = calls
        total = sum(rows.values())
        top = sorted(rows.items(), key=lambda kv: -kv[1])[:6]
        return "%.3f a entry (%s)" % (total / entries, ", ".join(
            "%s %.3f" % (name, calls / entries) for name, calls in top))
    finally:
        if os.path.exists(out):
            os.remove(out)

base = tempfile.mkdtemp(prefix="trevisk-scan-bench-")
try:
    for tree_text in env["TREES"].split():
        shape, files = tree_text.split(":")
        tree = os.path.join(base, "%s%s" % (shape, files))
        subprocess.run([sys.executable, env["MAKE_TREE"], shape, files, tree], check=True)
        entries = 0
        for _, d, f in os.walk(tree):
            entries += len(d) + len(f)
        print("%s tree of %s files, %d entries; load: %s" %
              (shape, files, entries, os.getloadavg()))
        report = os.path.join(base, "report.json")
        # The device number 99 names no device: that run ends (status 1) right after the scan,
        # the unit checks and the packing.
        scan = [trevisk, "-m", "bd"] + ([] if env["FULL_RUN"] != "0" else ["-c", "99"])
        st = 0 if env["FULL_RUN"] != "0" else 1
        whole = scan + ["-o", "/dev/null", tree]
        one = {"TREVISK_SCAN_THREADS": "1"}
        find = ["find", tree, "-type", "f", "-printf", "%s\\n"]
        # Output identical to the one-thread walk's.
        outputs = []
        for extra in (one, None):
            subprocess.run([trevisk, "-m", "bd", "-o", report, tree], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, env=dict(env, **(extra or {})))
            outputs.append(digest(report))
        print("  output on all cores == one-thread output: %s (%d bytes)" %
              (outputs[0] == outputs[1], outputs[0][1]))
        print("  paired wall seconds, median [min .. max], A vs B (find unless named):")
        paired(whole, find, "trevisk, all %d cores" % len(all_cores), a_status=st)
        if os.access(env["SCAN_BENCH"], os.X_OK):
            paired([env["SCAN_BENCH"], tree], find, "the scan alone (scan_bench), all cores")
        paired(whole, find, "trevisk, one thread", one, a_status=st)
        paired(whole, whole, "trevisk all cores vs one thread", None, one, st, st)
        paired(["du", "-sb", tree], find, "du -sb")
        if shutil.which("fpart"):
            paired(["fpart", "-s", BD, tree], find, "fpart -s BD")
        for count in env["CORES"].split():
            cores = all_cores if count == "all" else all_cores[:int(count)]
            paired(pinned(whole, cores), pinned(find, cores),
                   "taskset %d cores: trevisk vs find" % len(cores), a_status=st)
        print("  system calls, trevisk all cores: %s" % syscalls(whole, None, entries))
        print("  system calls, trevisk one thread: %s" % syscalls(whole, one, entries))
        print("  system calls, find: %s" % syscalls(find, None, entries))
        shutil.rmtree(tree)
finally:
    shutil.rmtree(base, ignore_errors=True)
PY
