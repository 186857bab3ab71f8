#!/usr/bin/env python3
"""Two builds of global_list_bench side by side on every published list: each list is run by
both at once (the pair shares the machine's state), some lists at a time, and the time to the end
is compared list by list, apart for the lists both builds prove and the others.

Usage: global_list_pairs.py OLD NEW FOLDER [LIMIT] [PAIRS_AT_ONCE] [REPEATS]
OLD and NEW are global_list_bench binaries (one built against an older library, for example);
FOLDER holds index.tsv and the lists. With REPEATS above 1 each list is paired that many times
and the least time of each build is compared (for a deterministic run the least is the least
disturbed). Prints figures; asserts nothing."""

import collections
import concurrent.futures
import statistics
import subprocess
import sys

ENDS = ["proof", "effort rule", "limit", "searched out"]
LATER = 1.10  # "later": more than 10% past the other build's time ...
NOISE = 0.002  # ... and by more than 2 ms


def run_pair(old, new, folder, limit, row):
    runs = [subprocess.Popen([b, folder, str(limit), str(row)], stdout=subprocess.PIPE, text=True)
            for b in (old, new)]
    lines = [p.communicate()[0].strip() for p in runs]
    return [parse(line) for line in lines]


def parse(line):
    f = line.split("\t")
    return {"row": int(f[0]), "set": f[1], "name": f[2], "media": int(f[3]), "optimum": int(f[4]),
            "proven_media": f[5] == "1", "ended": int(f[7]), "steps": int(f[8]),
            "seconds": float(f[9]), "free": int(f[10]), "hash": f[11]}


def count_rows(folder):
    with open(folder + "/index.tsv") as index:
        return sum(1 for _ in index) - 1


def summary(rows, old, new, repeats):
    groups = collections.OrderedDict([("proven by both", []), ("not proven by both", [])])
    for r in rows:
        both = old[r][0]["ended"] == 0 and new[r][0]["ended"] == 0
        groups["proven by both" if both else "not proven by both"].append(r)
    least = lambda runs: min(x["seconds"] for x in runs)
    print(f"{'lists':20} {'count':>6} {'old s':>9} {'new s':>9} {'later':>6} {'same plan':>10}")
    for name, group in groups.items():
        later = [r for r in group if least(new[r]) > LATER * least(old[r])
                 and least(new[r]) - least(old[r]) > NOISE]
        same = sum(1 for r in group if old[r][0]["hash"] == new[r][0]["hash"]
                   and old[r][0]["steps"] == new[r][0]["steps"])
        print(f"{name:20} {len(group):6} {sum(least(old[r]) for r in group):9.2f} "
              f"{sum(least(new[r]) for r in group):9.2f} {len(later):6} {same:10}")
        ratios = [least(new[r]) / least(old[r]) for r in group if least(old[r]) > 0]
        if ratios:
            print(f"  median ratio new/old {statistics.median(ratios):.3f}")
        for r in sorted(later, key=lambda r: least(old[r]) - least(new[r]))[:20]:
            o, n = old[r][0], new[r][0]
            print(f"  later: {o['set']} {o['name']}: {least(old[r]):.3f} s -> {least(new[r]):.3f} s,"
                  f" {ENDS[o['ended']]} -> {ENDS[n['ended']]}, steps {o['steps']} -> {n['steps']},"
                  f" media {o['media']} -> {n['media']}, last free {o['free']} -> {n['free']}"
                  f"{'' if o['hash'] == n['hash'] else ', another plan'}")
    for label, runs in (("old", old), ("new", new)):
        first = [runs[r][0] for r in rows]
        print(f"{label}: at the optimum {sum(x['media'] == x['optimum'] for x in first)}, media"
              f" proven {sum(x['proven_media'] for x in first)}, ended by proof"
              f" {sum(x['ended'] == 0 for x in first)}, at the limit"
              f" {sum(x['ended'] == 2 for x in first)}")
    print(f"(least of {repeats} paired run{'s' if repeats > 1 else ''} per list)")


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    old, new, folder = sys.argv[1:4]
    limit = float(sys.argv[4]) if len(sys.argv) > 4 else 10.0
    at_once = int(sys.argv[5]) if len(sys.argv) > 5 else 3
    repeats = int(sys.argv[6]) if len(sys.argv) > 6 else 1
    rows = list(range(count_rows(folder)))
    runs_old, runs_new = collections.defaultdict(list), collections.defaultdict(list)
    with concurrent.futures.ThreadPoolExecutor(at_once) as pool:
        for _ in range(repeats):
            for o, n in pool.map(lambda r: run_pair(old, new, folder, limit, r), rows):
                runs_old[o["row"]].append(o)
                runs_new[n["row"]].append(n)
    summary(rows, runs_old, runs_new, repeats)


if __name__ == "__main__":
    main()
