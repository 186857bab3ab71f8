#!/usr/bin/env bash
# The scan and every mode against it, on flat and deep trees of sparse files: paired runs (median
# and range of the wall times and of the ratio A/B), peak memory (as /usr/bin/time reports it for
# its child, else the child's own accounting, whose floor is this script's python, about 12 MiB)
# and bytes of it per unit, system calls per entry,
# and a check that the output of the walk on all cores is the one-thread walk's, byte for byte.
# Prints figures; asserts nothing.
#
# Rows: trevisk against the minimal walk in C (bench/minimal_walk.c) on 1, 2 and all cores; the
# modes against the plain run (-s, -s -p, --format text, -v with standard output to a file,
# -g -t 2); -g on the tree's units as a list against --keep_order on the same list; then trevisk
# against find, du -sb and fpart, the one-thread walk, and the cores under taskset.
#
# Usage: bench/scan_bench.sh [BUILD_DIR]
#   TREVISK, SCAN_BENCH, MINIMAL_WALK: the binaries (default BUILD_DIR/trevisk,
#     BUILD_DIR/bench/scan_bench: the walk alone, add_recursive_folder in process,
#     BUILD_DIR/bench/minimal_walk)
#   TREES ("deep:400000 flat:1000000 deep:1000000"): SHAPE:FILES, made by bench/make_scan_tree.py
#     under TMPDIR and removed at the end; the runs name them from that folder, so a unit's path
#     is the tree's name and the names below it (deep1000000/level0/level0/level0/level0/file00.bin)
#   RUNS (5): pairs of runs per comparison; CORES ("1 2 all"): the taskset rows
#   PARTS ("walk modes tools"): which groups of rows to run
#   FULL_RUN=0 times the scan phase only (trevisk -c 99: the run ends after collecting the units)
#   TIMEOUT (600) bounds every run, seconds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
export TREVISK=${TREVISK:-$build/trevisk}
export SCAN_BENCH=${SCAN_BENCH:-$build/bench/scan_bench}
export MINIMAL_WALK=${MINIMAL_WALK:-$build/bench/minimal_walk}
export MAKE_TREE=$root/bench/make_scan_tree.py
export TREES=${TREES:-deep:400000 flat:1000000 deep:1000000}
export RUNS=${RUNS:-5}
export CORES=${CORES:-1 2 all}
export PARTS=${PARTS:-walk modes tools}
export FULL_RUN=${FULL_RUN:-1}
export TIMEOUT=${TIMEOUT:-600}

exec python3 - <<'PY'
import hashlib, os, shutil, signal, statistics, subprocess, sys, tempfile, time

env = os.environ
trevisk, runs, timeout = os.path.abspath(env["TREVISK"]), int(env["RUNS"]), float(env["TIMEOUT"])
parts = env["PARTS"].split()
signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))  # so that the trees are removed
all_cores = sorted(os.sched_getaffinity(0))
BD = "25025314816"  # bytes on a single-layer Blu-ray: fpart's partition size

TIME = "/usr/bin/time" if os.access("/usr/bin/time", os.X_OK) else None
peak_file = tempfile.mktemp(prefix="trevisk-peak-")

def run_measured(command, extra_env=None, status=0, stdout_path=None):
    """Wall seconds and peak resident MiB of one run. /usr/bin/time, a small process, starts the
    command, so its peak is the command's own; a child forked from this python would count the
    python's memory too. Standard output goes to stdout_path (made afresh) when given, else with
    standard error to /dev/null."""
    if TIME:
        command = [TIME, "-f", "%M", "-o", peak_file] + command
    start = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        try:
            null = os.open(os.devnull, os.O_RDWR)
            out = null
            if stdout_path:
                out = os.open(stdout_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
            os.dup2(out, 1)
            os.dup2(null, 2)
            os.execvpe(command[0], command, dict(env, **(extra_env or {})))
        finally:
            os._exit(127)
    _, waited, usage = os.wait4(pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(waited) != status:
        raise RuntimeError("%s: exit %d" % (" ".join(command[:10]),
                                           os.waitstatus_to_exitcode(waited)))
    if TIME:
        with open(peak_file) as f:
            return elapsed, int(f.read().split()[-1]) / 1024.0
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

def paired(a, b, label, a_env=None, b_env=None, a_status=0, b_status=0, a_out=None, b_out=None,
           units=0):
    """A and B in turn, RUNS pairs after one warm-up each: medians, ranges, ratio pair by pair;
    A's and B's peaks, and A's bytes per unit when units is given."""
    run_measured(a, a_env, a_status, a_out)
    run_measured(b, b_env, b_status, b_out)
    wa, wb, ma, mb, ratios = [], [], [], [], []
    for _ in range(runs):
        ta, peak_a = run_measured(a, a_env, a_status, a_out)
        tb, peak_b = run_measured(b, b_env, b_status, b_out)
        wa.append(ta), wb.append(tb), ma.append(peak_a), mb.append(peak_b)
        ratios.append(ta / tb)
    per_unit = ""
    if units:
        per_unit = ", %.0f bytes a unit" % (statistics.median(ma) * 1048576.0 / units)
    print("  %-44s %s s vs %s s   ratio %s   peaks %.1f vs %.1f MiB%s" %
          (label, spread(wa), spread(wb), spread(ratios, "%.2f"), statistics.median(ma),
           statistics.median(mb), per_unit))
    return statistics.median(ratios)

def pinned(command, cores):
    return ["taskset", "-c", ",".join(str(c) for c in cores)] + command

def core_sets():
    for count in env["CORES"].split():
        yield all_cores if count == "all" else all_cores[:int(count)]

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
            fields = line.split()
            if len(fields) >= 5 and fields[0][0].isdigit() and fields[-1] != "total":
                rows[fields[-1]] = int(fields[3])
        total = sum(rows.values())
        top = sorted(rows.items(), key=lambda kv: -kv[1])[:6]
        return "%.3f a entry (%s)" % (total / entries, ", ".join(
            "%s %.3f" % (name, calls / entries) for name, calls in top))
    finally:
        if os.path.exists(out):
            os.remove(out)

def write_unit_list(tree, path):
    """The tree's files as a unit list, in the walk's order: "bytes<TAB>path" lines."""
    with open(path, "w") as listing:
        for folder, folders, files in os.walk(tree):
            folders.sort()
            for name in sorted(files):
                full = os.path.join(folder, name)
                listing.write("%d\t%s\n" % (os.stat(full).st_size, full))

base = tempfile.mkdtemp(prefix="trevisk-scan-bench-")
os.chdir(base)  # the trees are named from here: short paths, whatever TMPDIR is
try:
    for tree_text in env["TREES"].split():
        shape, files = tree_text.split(":")
        tree = "%s%s" % (shape, files)
        subprocess.run([sys.executable, env["MAKE_TREE"], shape, files, tree], check=True)
        entries, path_bytes, units = 0, 0, 0
        for folder, d, f in os.walk(tree):
            entries += len(d) + len(f)
            units += len(f)
            path_bytes += sum(len(os.path.join(folder, name)) for name in f)
        print("%s tree of %s files, %d entries, paths of %.1f bytes on average; load: %s" %
              (shape, files, entries, path_bytes / max(units, 1), os.getloadavg()))
        report = os.path.join(base, "report.out")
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
        print("  paired wall seconds, median [min .. max], A vs B:")
        if "walk" in parts and os.access(env["MINIMAL_WALK"], os.X_OK):
            walk = [os.path.abspath(env["MINIMAL_WALK"]), tree]
            for cores in core_sets():
                paired(pinned(whole, cores), pinned(walk, cores),
                       "%d cores: trevisk vs minimal_walk" % len(cores), a_status=st,
                       units=units)
        if "modes" in parts:
            lists = os.path.join(base, "lists")
            stdout_file = os.path.join(base, "stdout.out")
            modes = [
                ("-s vs the plain run", [trevisk, "-s", "-m", "bd", "-o", "/dev/null", tree],
                 None),
                ("-s -p LISTS vs the plain run",
                 [trevisk, "-s", "-m", "bd", "-p", lists, "-o", "/dev/null", tree], None),
                ("-v -o /dev/null, stdout to a file, vs plain",
                 [trevisk, "-v", "-m", "bd", "-o", "/dev/null", tree], stdout_file),
                ("-g -t 2 vs the plain run", [trevisk, "-g", "-t", "2", "-m", "bd", "-o",
                                              "/dev/null", tree], None),
            ]
            for label, command, out in modes:
                paired(command, whole, label, a_out=out, units=units)
                shutil.rmtree(lists, ignore_errors=True)
            # The layout on standard output, to a file, in both formats.
            paired([trevisk, "--format", "text", "-m", "bd", tree], [trevisk, "-m", "bd", tree],
                   "--format text vs JSON, stdout to a file", a_out=stdout_file,
                   b_out=stdout_file, units=units)
            listing = os.path.join(base, "units.tsv")
            write_unit_list(tree, listing)
            paired([trevisk, "-g", "-t", "0.01", "-m", "bd", "-o", "/dev/null", "-l", listing],
                   [trevisk, "--keep_order", "-m", "bd", "-o", "/dev/null", "-l", listing],
                   "-g -t 0.01 -l LIST vs --keep_order -l LIST", units=units)
            os.remove(listing)
            if os.path.exists(stdout_file):
                os.remove(stdout_file)
        if "tools" in parts:
            paired(whole, find, "trevisk, all %d cores, vs find" % len(all_cores), a_status=st)
            if os.access(env["SCAN_BENCH"], os.X_OK):
                paired([os.path.abspath(env["SCAN_BENCH"]), tree], find,
                       "the scan alone (scan_bench), all cores, vs find")
            paired(whole, find, "trevisk, one thread, vs find", one, a_status=st)
            paired(whole, whole, "trevisk all cores vs one thread", None, one, st, st)
            paired(["du", "-sb", tree], find, "du -sb vs find")
            if shutil.which("fpart"):
                paired(["fpart", "-s", BD, tree], find, "fpart -s BD vs find")
            for cores in core_sets():
                paired(pinned(whole, cores), pinned(find, cores),
                       "taskset %d cores: trevisk vs find" % len(cores), a_status=st)
            print("  system calls, trevisk all cores: %s" % syscalls(whole, None, entries))
            print("  system calls, trevisk one thread: %s" % syscalls(whole, one, entries))
            print("  system calls, find: %s" % syscalls(find, None, entries))
        print("  load at the end of the tree's rows: %s" % (os.getloadavg(),))
        shutil.rmtree(tree)
finally:
    os.chdir("/")
    shutil.rmtree(base, ignore_errors=True)
    if os.path.exists(peak_file):
        os.remove(peak_file)
PY
