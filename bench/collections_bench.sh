#!/usr/bin/env bash
# Collections as people keep them, through the tool: generated album trees (bench/make_album_tree.py)
# on CD and DVD+R, and the photo and video trees of the test home (scripts/make_home_tree.py), in
# batch mode, -g, -g --together and with --split_big. Per run: media, the folders spread over more
# than one medium (albums, series, months: the folder a track, an episode, a photo lies in) against
# the bound of one a boundary (media - 1), the last medium's free space, and the wall time (median
# of RUNS runs). Prints figures; asserts nothing.
#
# Usage: bench/collections_bench.sh [BUILD_DIR]
#   TREVISK: the binary (default BUILD_DIR/trevisk); RUNS (3): runs per row.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
export TREVISK=${TREVISK:-$build/trevisk}
export RUNS=${RUNS:-3}
export ROOT=$root

exec python3 - <<'PY'
import json, os, re, shutil, statistics, subprocess, tempfile, time

trevisk, runs, root = os.environ["TREVISK"], int(os.environ["RUNS"]), os.environ["ROOT"]
CD, DVD, BD = "cd700", "4482M", "bd"


def run(args, cwd):
    times, plan, split = [], None, 0
    for _ in range(runs):
        start = time.monotonic()
        done = subprocess.run([trevisk] + args + ["-v", "-o", "plan.json"], cwd=cwd,
                              capture_output=True, env={"PATH": "/usr/bin:/bin", "LC_ALL": "C"})
        times.append(time.monotonic() - start)
        if done.returncode != 0:
            return None
        split = done.stdout.count(b"\nSplit folder: ") + done.stdout.startswith(b"Split folder: ")
        with open(os.path.join(cwd, "plan.json")) as f:
            plan = json.load(f)
    return plan, split, statistics.median(times)


def row(name, args, cwd, group):
    got = run(args, cwd)
    if got is None:
        print("%-58s  (no plan)" % name)
        return
    plan, split, seconds = got
    on = {}
    for medium in plan:
        for path in medium["files"]:
            on.setdefault(group(path), set()).add(medium["index"])
    spread = sum(1 for media in on.values() if len(media) > 1)
    most = max((len(m) for m in on.values()), default=0)
    print("%-58s %5d %6d %5d %4d %5d %14d %7.2f" % (name, len(plan), spread, len(on), most,
          len(plan) - 1, plan[-1]["free"] if plan else 0, seconds))


def album_of(path):
    return re.sub(r"(Album \d+)/.*$", r"\1", path)


def series_of(path):
    # A film is its own; an episode belongs to its series.
    return re.sub(r"^(.*?Videos/[^/]+)/.*$", r"\1", path)


def month_of(path):
    return re.sub(r"^(.*?Pictures/\d{4}/\d\d)/.*$", r"\1", path)


print("%-58s %5s %6s %5s %4s %5s %14s %7s" % ("run", "media", "spread", "of", "most",
      "bound", "last free", "seconds"))
top = tempfile.mkdtemp(prefix="collections_bench.")
try:
    for albums, low, high, seed in [(300, 3, 12, 1), (300, 15, 45, 2), (670, 3, 12, 3),
                                    (670, 15, 45, 4)]:
        name = "%d albums, %d-%d MiB tracks" % (albums, low, high)
        folder = os.path.join(top, "albums%d_%d" % (albums, low))
        subprocess.run(["python3", os.path.join(root, "bench", "make_album_tree.py"), str(albums),
                        str(low), str(high), str(seed), os.path.join(folder, "Music")], check=True)
        tracks = sum(len(files) for _, _, files in os.walk(os.path.join(folder, "Music")))
        print("-- %s (%d tracks)" % (name, tracks))
        for medium in (CD, DVD):
            tag = medium if medium != DVD else "DVD+R"
            row("batch, %s" % tag, ["-m", medium, "--sort", "name", "Music"], folder, album_of)
            row("-g, %s" % tag, ["-g", "-m", medium, "Music"], folder, album_of)
            row("-g --together, %s" % tag, ["-g", "--together", "-m", medium, "Music"], folder,
                album_of)
            row("-g -f --depth 2 --split_big (albums whole), %s" % tag,
                ["-g", "-m", medium, "-f", "Music", "--depth", "2", "--split_big"], folder,
                album_of)
    home = os.path.join(top, "home")
    subprocess.run(["python3", os.path.join(root, "scripts", "make_home_tree.py"), home],
                   check=True)
    print("-- the test home's videos (films, four series), DVD+R")
    row("-g -r (every file a unit)", ["-g", "-m", DVD, "-r", "Videos"], home, series_of)
    row("batch -f --split_big", ["-m", DVD, "-f", "Videos", "--split_big"], home, series_of)
    row("-g -f --split_big", ["-g", "-m", DVD, "-f", "Videos", "--split_big"], home, series_of)
    row("-g --together -r", ["-g", "--together", "-m", DVD, "-r", "Videos"], home, series_of)
    print("-- the test home's photos (five months in two years), BD-R")
    row("-g -r (every file a unit)", ["-g", "-m", BD, "-r", "Pictures"], home, month_of)
    row("batch -f --split_big (years, split into months)",
        ["-m", BD, "-f", "Pictures", "--sort", "name", "--split_big"], home, month_of)
    row("-g -f --split_big", ["-g", "-m", BD, "-f", "Pictures", "--split_big"], home, month_of)
    row("-g --together -r", ["-g", "--together", "-m", BD, "-r", "Pictures"], home, month_of)
    print("spread: albums, series or months on more than one medium, of `of`; most: the media one"
          " of them spans at most; bound: media - 1, one cut at each boundary")
finally:
    shutil.rmtree(top)
PY
