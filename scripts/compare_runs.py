#!/usr/bin/env python3
"""Runs two trevisk binaries over the same table of command lines on the same generated trees and
reports every difference in status, standard output, standard error and the files written (the
report and the path lists). A change meant to move or rename code, or to make a mode faster, must
leave this silent. The run time of -v is the one line masked.

Usage: scripts/compare_runs.py OLD_BINARY NEW_BINARY [--keep]
Exit status 0 when both agree on every run, 1 otherwise.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

MASKS = [re.compile(rb"^Runtime: [0-9,.]+$", re.M)]


def sparse(path, size, mtime):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    os.ftruncate(fd, size)
    os.close(fd)
    os.utime(path, (mtime, mtime))


def make_trees(top):
    """A few trees that reach every part: nested folders, hostile names, links, hard links, big
    files, an empty folder, a deep chain, and a unit list."""
    seed = 12345

    def next_number():
        nonlocal seed
        seed = (seed * 1103515245 + 12345) % (1 << 31)
        return seed

    photos = os.path.join(top, "Pictures")
    for year in (2021, 2022):
        for month in range(1, 8):
            for k in range(next_number() % 9 + 1):
                sparse(os.path.join(photos, str(year), "%02d" % month, "IMG_%04d.JPG" % k),
                       next_number() % 3000000 + 1000, 1600000000 + next_number() % 10000000)
    sparse(os.path.join(photos, "2022", "loose.txt"), 42, 1600000000)
    videos = os.path.join(top, "Videos")
    for series in range(4):
        for episode in range(next_number() % 4 + 1):
            sparse(os.path.join(videos, "series%d" % series, "e%02d.mkv" % episode),
                   next_number() % 40000000 + 5000000, 1650000000 + episode)
    sparse(os.path.join(videos, "film.mkv"), 33000000, 1650000000)
    odd = os.path.join(top, "odd")
    names = ["tab\there", "quote\"back\\slash", "ünïcödé ñame", b"bad\xffbyte".decode("utf-8", "surrogateescape"),
             "esc\x1b[1mbold", "a=b", "x" * 120, "sp ace", ".hidden", "UPPER.TXT"]
    for k, name in enumerate(names):
        sparse(os.path.join(odd, name), 1000 * (k + 1), 1600000000 + k)
    sparse(os.path.join(odd, "sub", "inner.bin"), 70000, 1600000000)
    os.makedirs(os.path.join(odd, "empty"), exist_ok=True)
    os.symlink("sub/inner.bin", os.path.join(odd, "link_to_file"))
    os.symlink("sub", os.path.join(odd, "link_to_folder"))
    os.link(os.path.join(odd, "sub", "inner.bin"), os.path.join(odd, "hard_link.bin"))
    # Folder units a path list may name whole, or not: a link that leads nowhere, an excluded file.
    mixed = os.path.join(top, "mixed")
    for name in ("plain", "dangles", "skips"):
        sparse(os.path.join(mixed, name, "a.bin"), 3000, 1600000000)
        sparse(os.path.join(mixed, name, "sub", "b.bin"), 4000, 1600000000)
    os.symlink("nowhere", os.path.join(mixed, "dangles", "sub", "dangling"))
    sparse(os.path.join(mixed, "skips", "sub", "x.tmp"), 500, 1600000000)
    deep = os.path.join(top, "deep")
    path = deep
    for level in range(40):
        path = os.path.join(path, "level%02d" % level)
        sparse(os.path.join(path, "f.bin"), 5000 + level, 1600000000)
    big = os.path.join(top, "big")
    sparse(os.path.join(big, "huge.bin"), 5 * 1024 * 1024 * 1024, 1600000000)
    sparse(os.path.join(big, "small.bin"), 12345, 1600000000)
    # Enough units that the layout writers work in pieces on several cores.
    many = os.path.join(top, "many")
    for k in range(9000):
        sparse(os.path.join(many, "f%02d" % (k // 300), "file%04d.bin" % k),
               next_number() % 3000000, 1600000000 + k)
    # Enough files that the ISO sizes and lists of many media are worked out side by side: names
    # whose 8.3 forms clash, long and non-ASCII names, folders of one and of hundreds of files.
    wide = os.path.join(top, "wide")
    stems = ["IMG_%04d.JPG", "img_%04d.jpeg", "Holiday photo number %05d with a long name.jpg",
             "caf\u00e9 \u65e5\u672c %d.png", "%d", "x.%d.tar.gz", "a%03d" + "b" * 90 + ".flac"]
    for k in range(40000):
        folder = "f%03d" % (k % 170) if k % 7 else "g%02d/h%d" % (k % 13, k % 3)
        sparse(os.path.join(wide, folder, stems[k % len(stems)] % (k // 11)),
               next_number() % 900000, 1600000000 + k)
    with open(os.path.join(top, "units.tsv"), "w") as listing:
        for k in range(300):
            listing.write("%d\tlisted/part%03d.bin\n" % (next_number() % 700000000, k))
    with open(os.path.join(top, "bad.tsv"), "w") as listing:
        listing.write("12\tgood\nnot a line\n")
    # A shelf of a set's catalogue for the lookups: hostile names, a field no version writes yet.
    with open(os.path.join(top, "shelf.jsonl"), "w") as shelf:
        shelf.write('{"trevisk_catalogue":1,"set":"Old photos","media":12,"future":[1,{"a":"}"}]}\n')
        for k, name in enumerate(["Pictures/2021/07/IMG_0001.JPG", "tab\\there", "bad\\uDCFFbyte",
                                  "caf\u00e9/IMG_0001.jpg", "quote\\\"d", "deep/a/b/c/d.txt"]):
            shelf.write('{"disc":%d,"path":"%s","size":1}\n' % (k + 1, name))


def command_lines():
    """Each entry: the arguments after the binary, relative to the trees' folder."""
    plain = [
        ["-m", "64K", "examples"], ["-v", "-m", "64K", "examples"], ["-m", "dvd5", "Pictures"],
        ["-m", "100M", "-f", "Pictures"], ["-m", "100M", "-f", "Pictures", "--depth", "2"],
        ["-m", "120M", "-f", "Videos"], ["-m", "120M", "-g", "-f", "Videos"],
        ["-v", "-m", "20M", "-g", "Pictures"], ["-m", "cd700", "-g", "-l", "units.tsv"],
        ["-v", "-m", "cd700", "-g", "-t", "1", "-l", "units.tsv"],
        ["-m", "cd700", "-l", "units.tsv"], ["-m", "cd700", "--keep_order", "-l", "units.tsv"],
        ["-m", "1M", "odd"], ["-m", "1M", "-f", "odd"], ["-v", "-m", "1M", "-f", "odd"],
        ["-m", "1M", "--format", "text", "odd"], ["-m", "70M", "--format", "text", "-f", "Pictures"],
        ["-m", "100K", "deep"], ["-m", "300K", "-f", "deep"], ["-m", "200K", "-f", "deep", "--depth", "7"],
        ["-m", "6G", "big"], ["-m", "4G", "big"], ["-m", "4G", "--skip_too_big", "big"],
        ["-m", "10M", "-i", "3M", "Pictures"], ["-m", "10M", "-i", "1", "Pictures"],
        ["-m", "20M", "--sort", "name", "--keep_order", "-f", "Pictures", "--depth", "2"],
        ["-m", "10M", "--sort", "time", "Pictures"], ["-m", "10M", "--exclude", "*.JPG", "Pictures"],
        ["-m", "70M", "--exclude", "2021/0*", "-f", "Pictures"],
        # Pattern forms whose meaning stays: a name with "?", a leading "/", a folder with a
        # trailing "/", a path with a bracket.
        ["-m", "20M", "--exclude", "IMG_000?.JPG", "--exclude", "/2022/0[13]", "Pictures"],
        ["-m", "20M", "--exclude", "03/", "--exclude", "*/loose.txt", "-f", "Pictures", "-d", "2"], ["-m", "10M", "-x", "Pictures"],
        ["-s", "-m", "cd700", "Pictures"], ["-s", "-m", "20M", "-f", "Pictures", "--depth", "2"],
        ["-s", "-g", "-m", "10M", "Pictures"], ["-s", "-m", "1M", "odd"], ["-s", "-m", "1M", "-f", "odd"],
        ["-s", "-m", "6G", "big"], ["-s", "-m", "1M", "deep"], ["-s", "-v", "-m", "50M", "Videos"],
        ["-s", "--format", "text", "-m", "120M", "-f", "Videos"],
        ["-m", "?"], ["-m", "nonsense", "x"], ["-m", "10M", "missing_folder"], ["--help"], ["--version"],
        ["-m", "10M", "-l", "bad.tsv"], ["-m", "10M", "--depth", "2", "Pictures"],
        ["-m", "10M", "--keep_order", "-g", "Pictures"], ["-m", "1K", "Pictures"],
        ["-m", "10M", "-t", "0", "-g", "Pictures"], ["-m", "10M", "--sort", "size", "Pictures"],
        # Size texts: zero, past 2^56, past 64 bits, a long digit run, letters out of place,
        # digits other than ASCII ones, a bad first-medium size.
        ["-m", "0", "x"], ["-m", "72057594037927936", "x"], ["-m", "0018446744073709551616", "x"],
        ["-m", "9" * 60 + "K", "x"], ["-m", "12kK", "x"], ["-m", "K", "x"], ["-m", "bd\n", "x"],
        ["-m", "\u0663", "x"], ["-m", "\uff11\uff12M", "x"], ["-m", "bd", "-i", "1T", "x"],
        # A first medium of another size, through every mode that carries the capacity.
        ["-m", "10M", "-i", "3M", "-g", "Pictures"], ["-m", "20M", "-i", "5M", "--format", "text", "Pictures"],
        ["-m", "70M", "-i", "100M", "--format", "text", "-g", "-f", "Pictures"],
        ["--keep_order", "-m", "10M", "-i", "2M", "--format", "text", "Pictures"],
        ["--skip_too_big", "-m", "2M", "-i", "1M", "Pictures"], ["-v", "-m", "5M", "-i", "1M", "Pictures"],
        ["-s", "-m", "30M", "-i", "8M", "-f", "Pictures", "--depth", "2"], ["-s", "-v", "-m", "10M", "-i", "4M", "Pictures"],
        ["-s", "-g", "-m", "30M", "-i", "40M", "--format", "text", "-f", "Pictures", "-d", "2"],
        ["-s", "--keep_order", "-m", "10M", "-i", "2M", "Pictures"],
        ["-s", "--skip_too_big", "-m", "2M", "Pictures"], ["-s", "-m", "100K", "odd"],
        ["-s", "-m", "1M", "-i", "100K", "odd"],
        # Values stay values, empty ones are refused, names on the console are escaped.
        ["-m", "64K", "-p", "", "examples"], ["-m", "64K", "-l", ""], ["-m", "64K", "-o", "--o", "-f", "--fo"],
        ["-m", "64K", "missing\x1b]0;title\x07"], ["-m", "1K", "odd"],
        # The text layout and the verbose lines, whose numbers follow the locale: large sizes,
        # the global search's bound, hostile names, a unit list, ISO sizes.
        ["--format", "text", "-m", "6G", "big"], ["--format", "text", "-m", "cd700", "-l", "units.tsv"],
        ["--format", "text", "-g", "-m", "20M", "Pictures"], ["--format", "text", "-m", "1M", "-f", "odd"],
        ["--format", "text", "-v", "-m", "1M", "odd"], ["--format", "text", "-s", "-m", "1M", "deep"],
        ["-v", "-m", "6G", "big"], ["-v", "-m", "cd700", "-l", "units.tsv"],
        ["-v", "--keep_order", "-m", "10M", "Pictures"], ["-v", "-m", "100K", "deep"],
        ["-v", "-m", "1M", "--skip_too_big", "-l", "units.tsv"],
        # The lookup: a piece, a name pattern, a path pattern, several catalogues, refusals.
        ["--where", "IMG_0001", "shelf.jsonl"], ["--where", "*.JPG", "--where", "\t", "shelf.jsonl"],
        ["--where", "*/b/*", "shelf.jsonl", "shelf.jsonl"], ["--where", "\udcff", "shelf.jsonl"],
        ["--where", "nothing", "shelf.jsonl"], ["--where", "x", "missing.jsonl"],
        ["--where", "x", "units.tsv"], ["--where", "x"], ["--label", "bad\tname", "-m", "1M", "odd"],
        ["-m", "cd700", "many"], ["--format", "text", "-m", "cd700", "many"],
        ["-v", "-m", "cd700", "many"], ["--keep_order", "-m", "cd700", "many"],
    ]
    runs = [(args, None, False) for args in plain]
    with_files = [
        ["-m", "10M", "-o", "OUT/plan.json", "Pictures"],
        ["-m", "70M", "--format", "text", "-o", "OUT/plan.txt", "-f", "Pictures"],
        ["-p", "OUT/lists", "-m", "70M", "-f", "Pictures"],
        ["-s", "-p", "OUT/lists", "-o", "OUT/plan.json", "-m", "1M", "odd"],
        ["-s", "-p", "OUT/lists", "-m", "1M", "-f", "odd"],
        ["-s", "-g", "-p", "OUT/lists", "-o", "OUT/plan.json", "-m", "120M", "-f", "Videos"],
        ["-p", "OUT/lists", "-m", "cd700", "-l", "units.tsv"],
        ["-s", "-p", "OUT/lists", "-m", "1M", "deep"],
        # The outputs as one set: refusals before anything is written, the list folder's manifest.
        ["-m", "64K", "-p", "OUT/lists", "-o", "OUT/lists/medium-1.list", "examples"],
        ["-m", "64K", "-p", "OUT/lists", "-o", "OUT/plan.json", "examples"],
        ["-m", "64K", "-o", "OUT/missing/plan.json", "examples"], ["-m", "64K", "-p", "OUT/plan.json/x", "examples"],
        ["-p", "OUT/lists", "-m", "1M", "--exclude", "*.tmp", "-f", "mixed"],
        ["-s", "-p", "OUT/lists", "-m", "1M", "-f", "mixed"],
        ["-s", "-p", "OUT/lists", "--format", "text", "-o", "OUT/plan.txt", "-m", "30M", "-i", "8M",
         "-f", "Pictures", "--depth", "2"],
        ["-v", "--keep_order", "-m", "10M", "-o", "OUT/plan.json", "Pictures"],
        ["-v", "--format", "text", "-m", "10M", "-o", "OUT/plan.txt", "Pictures"],
        # The catalogue: files inside folder units, hostile names, listed units, on the discs.
        ["--catalogue", "OUT/cat.jsonl", "-m", "100M", "-f", "Pictures", "-o", "OUT/plan.json"],
        ["--catalogue", "OUT/cat.jsonl", "-m", "1M", "odd"],
        ["--catalogue", "OUT/cat.jsonl", "-m", "cd700", "-l", "units.tsv"],
        ["--catalogue", "OUT/cat.jsonl", "--label", "Photos", "-p", "OUT/lists", "-m", "30M", "-f",
         "Pictures", "--depth", "2"],
        ["--catalogue", "OUT/cat.jsonl", "-p", "OUT/lists", "--format", "text", "-o", "OUT/plan.txt",
         "-m", "1M", "-f", "odd"],
        ["--label", "Odd", "-p", "OUT/lists", "-m", "1M", "odd"],
        # Many units: the layouts and the lists in pieces, settled media from the ISO sizes.
        ["-m", "cd700", "-o", "OUT/plan.json", "many"],
        ["-s", "-p", "OUT/lists", "-o", "OUT/plan.json", "-m", "cd700", "many"],
        ["--format", "text", "-s", "-o", "OUT/plan.txt", "-m", "dvd5", "many"],
        ["-g", "-t", "1", "-o", "OUT/plan.json", "-m", "cd700", "-i", "100M", "many"],
        ["-s", "-p", "OUT/lists", "-o", "OUT/plan.json", "-m", "cd700", "wide"],
        ["-s", "-p", "OUT/lists", "--format", "text", "-o", "OUT/plan.txt", "-m", "dvd+r", "-f",
         "wide"],
        ["-s", "-g", "-t", "1", "-p", "OUT/lists", "-o", "OUT/plan.json", "-m", "200M", "wide"],
        ["-s", "-v", "-o", "OUT/plan.json", "-m", "100M", "-i", "30M", "wide"],
    ]
    runs += [(args, "OUT", False) for args in with_files]
    # Both streams into one, as 2>&1 gives them: the lines on standard output, then a failure or
    # a warning on standard error, keep their order.
    merged = [
        ["-v", "-m", "4G", "big"], ["-v", "-m", "1M", "--skip_too_big", "-l", "units.tsv"],
        ["-v", "-s", "-m", "6G", "big"], ["-v", "-m", "10M", "-c", "9", "Pictures"],
    ]
    runs += [(args, None, True) for args in merged]
    return runs


def run(binary, args, cwd, out, locale, merged):
    if out:
        shutil.rmtree(os.path.join(cwd, out), ignore_errors=True)
        os.makedirs(os.path.join(cwd, out, "lists"))
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": locale, "LC_ALL": locale,
           "TERM": "dumb", "SOURCE_DATE_EPOCH": "1700000000"}
    done = subprocess.run([binary] + args, cwd=cwd, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT if merged else subprocess.PIPE, timeout=600,
                          stdin=subprocess.DEVNULL)
    stdout, stderr = done.stdout, done.stderr or b""
    for mask in MASKS:
        stdout, stderr = mask.sub(b"<masked>", stdout), mask.sub(b"<masked>", stderr)
    files = {}
    if out:
        for folder, _, names in os.walk(os.path.join(cwd, out)):
            for name in names:
                path = os.path.join(folder, name)
                with open(path, "rb") as handle:
                    files[os.path.relpath(path, cwd)] = handle.read()
    return done.returncode, stdout, stderr, files


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    old, new = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    repository = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    top = tempfile.mkdtemp(prefix="compare_runs.")
    differences = 0
    try:
        make_trees(top)
        shutil.copytree(os.path.join(repository, "examples"), os.path.join(top, "examples"))
        cases = 0
        for locale in ("C", "en_US.UTF-8"):
            for args, out, merged in command_lines():
                cases += 1
                before = run(old, args, top, out, locale, merged)
                after = run(new, args, top, out, locale, merged)
                for what, a, b in zip(("status", "stdout", "stderr", "files"), before, after):
                    if a != b:
                        differences += 1
                        print("differs in %s: LC_ALL=%s trevisk %s%s" % (
                            what, locale, " ".join(args), " 2>&1" if merged else ""))
        print("%d runs compared, %d differences" % (cases, differences))
    finally:
        if "--keep" in sys.argv:
            print("trees kept in", top)
        else:
            shutil.rmtree(top)
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
