#!/usr/bin/env bash
# Times trevisk's scan of a tree of 100,000 files against find listing the same sizes, side by
# side in one run, and prints the wall times and their ratios (the goal is at most 1.5).
# Usage: bench/scan_bench.sh [BUILD_DIR]
#   TREVISK, SCAN_BENCH: the binaries (default BUILD_DIR/trevisk, BUILD_DIR/bench/scan_bench)
#   FILES (100000), RUNS (5): tree size and timed runs per command
#   FULL_RUN=0 leaves out the whole run with the search; TIMEOUT (600) bounds every run, seconds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
export TREVISK=${TREVISK:-$build/trevisk}
export SCAN_BENCH=${SCAN_BENCH:-$build/bench/scan_bench}
export FILES=${FILES:-100000}
export RUNS=${RUNS:-5}
export FULL_RUN=${FULL_RUN:-1}
export TIMEOUT=${TIMEOUT:-600}

exec python3 - <<'PY'
import os, shutil, signal, subprocess, sys, tempfile, time

files = int(os.environ["FILES"])
runs = int(os.environ["RUNS"])
trevisk = os.environ["TREVISK"]
scan_bench = os.environ["SCAN_BENCH"]
signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))  # so that the tree is removed

timeout = float(os.environ["TIMEOUT"])

def timed(command, status):
    start = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                          timeout=timeout)
    elapsed = time.perf_counter() - start
    if done.returncode != status:
        raise RuntimeError("%s: status %d: %s" % (" ".join(command[:3]), done.returncode,
                                                 done.stderr.decode(errors="replace").strip()))
    return elapsed

tree = tempfile.mkdtemp(prefix="trevisk-scan-bench-")
try:
    # Folders of 10 sub-folders of 100 files each; sparse files of mixed sizes, nothing to read.
    made = 0
    while made < files:
        folder = os.path.join(tree, "d%03d" % (made // 1000), "s%02d" % (made // 100 % 10))
        os.makedirs(folder, exist_ok=True)
        for k in range(min(100, files - made)):
            with open(os.path.join(folder, "file%03d.bin" % k), "wb") as f:
                f.truncate((made * 7919) % 1000003)
            made += 1
    folders = sum(len(d) for _, d, _ in os.walk(tree))
    print("tree: %d files in %d folders under %s" % (made, folders, tree))

    # The device number 99 names no device, so that run ends right after collecting, checking
    # and packing the units: trevisk's whole scan phase as a user runs it, without the search.
    commands = [
        ("find", ["find", tree, "-type", "f", "-printf", "%s\\n"], 0,
         "find DIR -type f -printf '%s\\n' >/dev/null"),
        ("scan phase", [trevisk, "-m", "bd", "-c", "99", "-o", "/dev/null", tree], 1,
         "trevisk -m bd -c 99 -o /dev/null DIR (no search)"),
        ("scan only", [scan_bench, tree], 0, "scan_bench DIR (add_recursive_folder alone)"),
    ]
    if os.environ["FULL_RUN"] != "0":
        commands.append(("whole run", [trevisk, "-m", "bd", "-o", "/dev/null", tree], 0,
                         "trevisk -m bd -o /dev/null DIR (with the search)"))
    available = []
    for name, command, status, label in commands:
        try:
            timed(command, status)  # warm-up: fills the page cache, checks the command
            available.append((name, command, status, label))
        except (OSError, RuntimeError, subprocess.TimeoutExpired) as error:
            print("%-52s skipped: %s" % (label, error))

    # Best of RUNS, the commands taking turns so that all see the same machine.
    best = {name: float("inf") for name, _, _, _ in available}
    for _ in range(runs):
        for name, command, status, _ in available:
            best[name] = min(best[name], timed(command, status))
    for name, _, _, label in available:
        print("%-52s %8.3f s  (best of %d)" % (label, best[name], runs))
    if "find" in best:
        for name in ("scan phase", "scan only", "whole run"):
            if name in best:
                print("ratio %-46s %8.2f%s" % (name + " / find", best[name] / best["find"],
                                               "" if name == "whole run" else "  (goal <= 1.5)"))
finally:
    shutil.rmtree(tree, ignore_errors=True)
PY
