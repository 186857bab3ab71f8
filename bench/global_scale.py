#!/usr/bin/env python3
"""The global search on long lists, through the whole tool and inside the search. Lists of random
sizes of 1 KB to 400 MB (seeded by their length; paths dirN/fileM.bin of about 22 bytes) on DVD-5,
each planned with `trevisk -m dvd5 -l LIST -o /dev/null` and -g -t 0.01, then -g -t 1, against
--keep_order on the same list, in paired runs (A B A B ...): the median wall time of each, the ratio
A/B pair by pair (median, least and largest) and the median peak memory (/usr/bin/time's of its
child) of each and their ratio. Then global_pack alone on the same sizes (bench/global_list_bench):
the start-up (the median time of a search with a 0.01 s limit, which ends when the quick starts and
the bounds are done) and how far a search with a 1 s limit ends past the later of the limit and
that start-up. Prints figures, with the load average at the start and the end of each list's rows;
asserts nothing.

Usage: bench/global_scale.py [BUILD_DIR] [UNITS ...]   (default build, 1000000 10000000)
TREVISK, LIST_BENCH: the binaries (default BUILD_DIR/trevisk, BUILD_DIR/bench/global_list_bench).
RUNS (5): pairs per row and searches per figure. The lists are made under TMPDIR and removed at
the end."""

import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TIME = "/usr/bin/time"
KB, MB = 1000, 1000 * 1000
DVD5 = 4702989189  # the bytes of -m dvd5


def make_list(path, units):
    rng = random.Random(units)
    with open(path, "w") as out:
        for start in range(0, units, 100000):
            out.write("".join("%d\tdir%d/file%d.bin\n" % (rng.randint(KB, 400 * MB), i // 1000, i)
                              for i in range(start, min(units, start + 100000))))


def run(command, peak_file):
    start = time.perf_counter()
    subprocess.run([TIME, "-f", "%M", "-o", peak_file] + command, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)
    seconds = time.perf_counter() - start
    with open(peak_file) as f:
        return seconds, int(f.read().split()[-1]) / 1024


def load():
    return "%.1f" % os.getloadavg()[0]


def row(trevisk, listed, options, runs, peak_file):
    base = [trevisk, "-m", "dvd5", "-l", listed, "-o", "/dev/null"]
    a, b = [], []
    for _ in range(runs):
        a.append(run(base + options, peak_file))
        b.append(run(base + ["--keep_order"], peak_file))
    ratios = [x[0] / y[0] for x, y in zip(a, b)]
    peak_a, peak_b = statistics.median(x[1] for x in a), statistics.median(y[1] for y in b)
    print("  %-10s %7.3f s  --keep_order %7.3f s  ratio %.2f (%.2f-%.2f)  peak %7.1f MiB against"
          " %7.1f (%.2f)" % (" ".join(options), statistics.median(x[0] for x in a),
                             statistics.median(y[0] for y in b), statistics.median(ratios),
                             min(ratios), max(ratios), peak_a, peak_b, peak_a / peak_b))


def search_seconds(list_bench, folder, limit):
    """global_pack's own time on the folder's one list, as global_list_bench prints it."""
    line = subprocess.run([list_bench, folder, str(limit), "0"], stdout=subprocess.PIPE, text=True,
                          check=True).stdout
    return float(line.split("\t")[9])


def inside_the_search(list_bench, listed, folder, runs):
    with open(os.path.join(folder, "index.tsv"), "w") as index:
        index.write("set\tinstance\tfile\nscale\tlisted\tsizes.txt\n")
    with open(listed) as source, open(os.path.join(folder, "sizes.txt"), "w") as out:
        out.write("capacity %d optimum 0\n" % DVD5)
        for line in source:
            out.write(line.split("\t", 1)[0] + "\n")
    start_up = statistics.median(search_seconds(list_bench, folder, 0.01) for _ in range(runs))
    ends = [search_seconds(list_bench, folder, 1) for _ in range(runs)]
    past = statistics.median(ends) - max(1.0, start_up)
    print("  inside the search: start-up %.3f s; with -t 1 it ends at %.3f s, %.3f s past the"
          " later of the limit and the start-up (below 0: before both)"
          % (start_up, statistics.median(ends), past))


def main():
    build = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else ROOT + "/build"
    trevisk = os.environ.get("TREVISK", build + "/trevisk")
    list_bench = os.environ.get("LIST_BENCH", build + "/bench/global_list_bench")
    sizes = [int(n) for n in sys.argv[2:]] or [1000000, 10000000]
    runs = int(os.environ.get("RUNS", "5"))
    folder = tempfile.mkdtemp(prefix="trevisk-global-scale-")
    try:
        peak_file = os.path.join(folder, "peak")
        for units in sizes:
            listed = os.path.join(folder, "%d.tsv" % units)
            make_list(listed, units)
            print("%d units (load average %s)" % (units, load()))
            row(trevisk, listed, ["-g", "-t", "0.01"], runs, peak_file)
            row(trevisk, listed, ["-g", "-t", "1"], runs, peak_file)
            inside_the_search(list_bench, listed, folder, runs)
            print("  (load average %s)" % load())
            os.remove(listed)
    finally:
        shutil.rmtree(folder)


main()
