#!/usr/bin/env bash
# The images' cost on a tree of real (non-sparse) data made here: writing every medium's image
# with --images against xorriso building the same path lists, against cat of the same files
# to /dev/null from a warm cache (the floor of reading them), and against cat of them into one
# file where the images go (the floor of writing their bytes); --verify of every image against
# sha256sum of the same files; and each image's size against both tools' -print-size, both
# --iso models and the report's image of a -p run of the same tree, with the difference. Runs
# are taken in pairs, in turn, each after a sync (untimed); medians, ranges and the ratio pair by
# pair. trevisk's images are synced to the disk before they are renamed into place, xorriso's
# are not.
# Prints figures; asserts nothing. Needs about four times SIZE free under TMPDIR (the tree, both
# tools' images and the copy of cat), or SIZE there and three times SIZE under OUT.
# Usage: bench/images_bench.sh [BUILD_DIR]
#   TREVISK: the binary (default BUILD_DIR/trevisk); SIZE (3000000000): bytes of the tree
#   HARNESS: the models' figures of a path list (default BUILD_DIR/bench/iso_exact_harness;
#   without it those columns say "-")
#   MEDIA (cd700): the media size; RUNS (5): pairs of runs per comparison
#   OUT: where both tools write their images (default beside the tree; /dev/shm, a tmpfs, takes
#   the disk's noise out, and the cost of syncing the images)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
export TREVISK=${TREVISK:-$build/trevisk}
export HARNESS=${HARNESS:-$build/bench/iso_exact_harness}
export SIZE=${SIZE:-3000000000}
export MEDIA=${MEDIA:-cd700}
export RUNS=${RUNS:-5}
export OUT=${OUT:-}

exec python3 - <<'PY'
import glob, json, os, random, shutil, signal, statistics, subprocess, sys, tempfile, time

env = os.environ
trevisk, runs, size, media = env["TREVISK"], int(env["RUNS"]), int(env["SIZE"]), env["MEDIA"]
harness = env["HARNESS"]
signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))  # so that the tree is removed

def run_timed(command, status=(0,)):
    # Each run starts with nothing of an earlier one's still to be written to the disk.
    os.sync()
    start = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    if done.returncode not in status:
        raise RuntimeError("%s: exit %d" % (" ".join(command), done.returncode))
    return elapsed

def spread(values, fmt="%.3f"):
    return (fmt + " [" + fmt + " .. " + fmt + "]") % (statistics.median(values), min(values),
                                                       max(values))

def paired(a, b, label):
    run_timed(a)
    run_timed(b)
    ta, tb, ratios = [], [], []
    for _ in range(runs):
        x, y = run_timed(a), run_timed(b)
        ta.append(x), tb.append(y), ratios.append(x / y)
    print("  %s\n    A %s s, B %s s, A/B %s" % (label, spread(ta), spread(tb), spread(ratios, "%.2f")))

def make_tree(top):
    """Files of 1 KB to 30 MB of random bytes (each its own), in 40 album folders."""
    r = random.Random(7)
    block = os.urandom(1 << 26)
    total, i = 0, 0
    while total < size:
        n = r.choice([r.randint(1000, 200000), r.randint(1000000, 30000000)])
        folder = os.path.join(top, "album %02d" % (i % 40))
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "track %04d.bin" % i), "wb") as f:
            f.write(os.urandom(64))  # no two files alike
            start = r.randrange(len(block))
            left = n - 64
            while left > 0:
                piece = block[start:start + left]
                f.write(piece)
                left -= len(piece)
                start = 0
        total += n
        i += 1
    return i, total

work = tempfile.mkdtemp(prefix="trevisk-images-bench-")
try:
    # The tree, and where the images go both tools' images and the copy of cat.
    needs = [(work, 1.1 * size * (1 if env["OUT"] else 4))]
    if env["OUT"]:
        needs.append((env["OUT"], 3.3 * size))
    for where, bytes_needed in needs:
        free = shutil.disk_usage(where).free
        if free < bytes_needed:
            sys.exit("images_bench: %d bytes free under %s, %d needed" %
                     (free, where, int(bytes_needed)))
    files, total = make_tree(os.path.join(work, "src", "Data"))
    src = os.path.join(work, "src", "Data")
    out = tempfile.mkdtemp(prefix="trevisk-images-bench-", dir=env["OUT"]) if env["OUT"] else work
    lists = os.path.join(work, "L")
    images, xor = os.path.join(out, "I"), os.path.join(out, "X")
    os.makedirs(xor)
    subprocess.run([trevisk, "-m", media, "-p", lists, "-o", os.path.join(work, "model.json"), src],
                   check=True, stdout=subprocess.DEVNULL)
    paths = sorted(glob.glob(os.path.join(lists, "medium-*.list")))
    print("images_bench: %d files, %d bytes, %d media of %s, images in %s; %s" %
          (files, total, len(paths), media, env["OUT"] or "the tree's folder",
           subprocess.run([trevisk, "--version"], capture_output=True,
                          text=True).stdout.splitlines()[1]))
    every = sorted(glob.glob(os.path.join(src, "*", "*")))
    write = [trevisk, "-m", media, "--images", images, "-o", os.path.join(work, "plan.json"), src]
    tools = ("for l in %s/medium-*.list; do xorriso -as mkisofs -quiet -graft-points -J -R "
             "-path-list \"$l\" -o %s/$(basename \"$l\" .list).iso || exit 1; done" % (lists, xor))
    cat = "cat %s/*/* > /dev/null" % src.replace(" ", "\\ ")
    print("writing every image (A: trevisk --images, the whole run)")
    paired(write, ["sh", "-c", tools], "B: xorriso -as mkisofs -graft-points -J -R -path-list, each list")
    paired(write, ["sh", "-c", cat], "B: cat of the same files to /dev/null, warm")
    # Writing the images' bytes costs more than reading them: the floor of that is the same
    # files into one file where the images go, synced to the disk as trevisk's images are.
    copy = os.path.join(out, "cat.bin")
    cat_write = "cat %s/*/* > %s && sync %s" % (src.replace(" ", "\\ "), copy, copy)
    paired(write, ["sh", "-c", cat_write], "B: cat of the same files into one file beside the "
           "images, then sync of that file, warm")
    os.remove(copy)
    plan = [trevisk, "-m", media, "-o", os.path.join(work, "plan-only.json"), "-s", src]
    print("  the same plan without images (trevisk -s): %.3f s" % run_timed(plan))
    check = "for i in %s/medium-*.iso; do %s --verify \"$i\" || exit 1; done" % (images, trevisk)
    sums = "sha256sum %s/*/* > /dev/null" % src.replace(" ", "\\ ")
    print("checking every image (A: trevisk --verify, each image)")
    paired(["sh", "-c", check], ["sh", "-c", sums], "B: sha256sum of the same files")
    print("sizes in sectors of 2048 bytes: trevisk's image (libisofs), both tools' -print-size, "
          "both --iso models (iso_exact_harness --list) and the report's image with -p (the "
          "larger model: the medium less the report's free, less the sector it keeps back); "
          "in brackets the library's image less each")
    images_plan = {m["index"]: m for m in json.load(open(os.path.join(work, "plan.json")))}
    model_plan = {m["index"]: m for m in json.load(open(os.path.join(work, "model.json")))}
    print("  %-10s %9s %15s %15s %15s %15s %15s" % (
        "medium", "library", "xorriso", "genisoimage", "model xorriso", "model geniso", "report"))
    for path in paths:
        name = os.path.basename(path)[:-5]
        index = int(name.split("-")[1])
        if images_plan[index]["files"] != model_plan[index]["files"]:
            print("  %s: the -p plan and the --images plan differ; no sizes" % name)
            continue
        mine = os.path.getsize(os.path.join(images, name + ".iso"))
        # With --images the report's free is the medium less the library's image, exactly.
        capacity = images_plan[index]["free"] + mine
        tool = lambda *t: int(subprocess.run(list(t) + ["-print-size", "-quiet", "-graft-points",
                                             "-J", "-R", "-path-list", path], check=True,
                                             capture_output=True, text=True).stdout.strip())
        figures = [tool("xorriso", "-as", "mkisofs"), tool("genisoimage")]
        if os.access(harness, os.X_OK):
            # "model: xorriso X genisoimage G; real: ..."
            words = subprocess.run([harness, "--list", path], check=True, capture_output=True,
                                   text=True).stdout.split()
            figures += [int(words[2]), int(words[4].rstrip(";"))]
        else:
            figures += [None, None]
        figures.append((capacity - model_plan[index]["free"]) // 2048 - 1)
        shown = ["%8d (%+d)" % (f, mine // 2048 - f) if f is not None and f >= 0 else "-"
                 for f in figures]
        print("  %-10s %9d %15s %15s %15s %15s %15s" % tuple([name, mine // 2048] + shown))
finally:
    shutil.rmtree(work, ignore_errors=True)
    if env["OUT"] and "out" in dir():
        shutil.rmtree(out, ignore_errors=True)
PY
