#!/usr/bin/env bash
# Times trevisk's scan of a tree of 100,000 files against find listing the same sizes, side by
# side in one run, and prints both wall times and their ratio (the goal is at most 1.5).
# Usage: bench/scan_bench.sh [BUILD_DIR]   TREVISK, SCAN_BENCH, FILES and RUNS override the defaults.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
export TREVISK=${TREVISK:-$build/src/trevisk}
export SCAN_BENCH=${SCAN_BENCH:-$build/bench/scan_bench}
export FILES=${FILES:-100000}
export RUNS=${RUNS:-5}

exec python3 - <<'PY'
import os, shutil, subprocess, sys, tempfile, time

files = int(os.environ["FILES"])
runs = int(os.environ["RUNS"])
trevisk = os.environ["TREVISK"]
scan_bench = os.environ["SCAN_BENCH"]

# 100 top folders of 10 sub-folders of 100 files (for the default count); sparse files of mixed
# sizes, so nothing is read and the sizes differ.
tree = tempfile.mkdtemp(prefix="trevisk-scan-bench-")
try:
    per_folder = 100
    made = 0
    while made < files:
        folder = os.path.join(tree, "d%03d" % (made // (per_folder * 10)),
                              "s%02d" % (made // per_folder % 10))
        os.makedirs(folder, exist_ok=True)
        for k in range(min(per_folder, files - made)):
            with open(os.path.join(folder, "file%03d.bin" % k), "wb") as f:
                f.truncate((made * 7919) % 1000003)
            made += 1
    folders = sum(len(d) for _, d, _ in os.walk(tree))
    print("tree: %d files in %d folders under %s" % (made, folders, tree))

    commands = [
        ("trevisk", [trevisk, "-m", "bd", "-o", "/dev/null", tree]),
        ("find", ["find", tree, "-type", "f", "-printf", "%s\\n"]),
    ]
    if os.access(scan_bench, os.X_OK):
        commands.append(("scan only", [scan_bench, tree]))
    available = []
    for name, command in commands:
        if not os.access(command[0], os.X_OK) and shutil.which(command[0]) is None:
            print("%-10s not built: %s" % (name, command[0]))
            continue
        # A warm-up run fills the page cache and checks that the command works.
        done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if done.returncode != 0:
            print("%-10s failed (status %d): %s" % (name, done.returncode,
                                                    done.stderr.decode(errors="replace").strip()))
            continue
        available.append((name, command))

    # Best of RUNS, the commands taking turns so that both see the same machine.
    best = {name: float("inf") for name, _ in available}
    for _ in range(runs):
        for name, command in available:
            start = time.perf_counter()
            subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           check=True)
            best[name] = min(best[name], time.perf_counter() - start)

    labels = {
        "trevisk": "trevisk -m bd -o /dev/null DIR",
        "find": "find DIR -type f -printf '%s\\n' >/dev/null",
        "scan only": "scan_bench DIR (add_recursive_folder in process)",
    }
    for name, _ in available:
        print("%-50s %8.3f s  (best of %d)" % (labels[name], best[name], runs))
    if "find" in best:
        for name in ("trevisk", "scan only"):
            if name in best:
                print("ratio %-44s %8.2f  (goal <= 1.5)" % (name + " / find",
                                                          best[name] / best["find"]))
finally:
    shutil.rmtree(tree, ignore_errors=True)
PY
