#!/usr/bin/env python3
"""Makes the home folder that README's examples were run on, of sparse files, always the same way.

Usage: make_home_tree.py FOLDER
  Pictures/YYYY/MM  five months of photos (8 to 14 GiB each), a .thumbnails folder in each, two
                    Thumbs.db files
  Videos            films and a home video directly inside, four series as folders (two larger
                    than a DVD)
  Documents         about a thousand files in folders, two names that are not ASCII
  Archive           seven yearly folders of files with long names that are not ASCII
  Music             47 albums of 8 to 15 tracks, in folders by artist
  Letters, src      small files; a project tree with .git folders, build output and *.tmp files
  Backups           a disk image of 5 GiB beside small files
Nothing is written into the files, so the 139 GB of the tree take only inodes. Then run the
examples with HOME=FOLDER.
"""
import os
import random
import sys

MIB = 1 << 20
GIB = 1 << 30


def make_home(home):
    rnd = random.Random(19)

    def sparse(path, size):
        path = os.path.join(home, path)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.truncate(size)

    def fill(folder, total, low, high, name, extension):
        number, left = 0, total
        while left > 0:
            size = min(left, rnd.randint(low, high))
            left -= size
            number += 1
            sparse(f"{folder}/{name}{number:04d}.{extension}", size)

    for month, gib in [("2022/11", 10), ("2022/12", 11), ("2023/01", 8), ("2023/02", 14),
                       ("2023/03", 9)]:
        fill(f"Pictures/{month}", gib * GIB, 3 * MIB, 9 * MIB, "IMG_", "JPG")
        sparse(f"Pictures/{month}/.thumbnails/thumb.db", 2 * MIB)
    sparse("Pictures/2023/cover.jpg", 5 * MIB)
    # Thumbnail caches as two systems name them.
    sparse("Pictures/2022/11/Thumbs.db", 96 * 1024)
    sparse("Pictures/2023/02/thumbs.db", 64 * 1024)

    for name in ["The Harbour.mkv", "Silent Night (1922).mkv", "Castle.mkv", "The Zone.mkv",
                 "Under the Sea.mkv", "City Lights.mp4"]:
        sparse(f"Videos/{name}", rnd.randint(1400, 4300) * MIB)
    for series, episodes, low, high in [("Hotel Comedy", 6, 350, 450),
                                        ("Harbour Police S01", 13, 900, 1300),
                                        ("Hospital Ghosts", 4, 700, 900),
                                        ("Forest Town S02", 22, 400, 600)]:
        for episode in range(1, episodes + 1):
            sparse(f"Videos/{series}/Episode {episode:02d}.mkv", rnd.randint(low, high) * MIB)
    sparse("Videos/holiday-2023.mp4", 2900 * MIB)

    for folder, count, low, high in [("Taxes/2021", 40, 50_000, 3 * MIB),
                                     ("Taxes/2022", 45, 50_000, 3 * MIB),
                                     ("Letters", 300, 2_000, 200_000),
                                     ("Scans", 400, 1 * MIB, 6 * MIB),
                                     ("Projects/thesis", 120, 10_000, 20 * MIB),
                                     ("Manuals", 60, 1 * MIB, 40 * MIB)]:
        for i in range(count):
            sparse(f"Documents/{folder}/doc-{i:03d}.pdf", rnd.randint(low, high))
    sparse("Documents/Überweisung März.pdf", 300_000)
    sparse("Documents/notes.txt", 4_000)

    for year in range(2005, 2012):
        for i in range(rnd.randint(20, 60)):
            sparse(f"Archive/{year}/Projekt Übersicht {i:02d} – a rather long descriptive file "
                   "name.dat", rnd.randint(1 * MIB, 12 * MIB))
    sparse("Archive/README.txt", 1200)

    for album in range(47):
        for track in range(1, rnd.randint(8, 15) + 1):
            sparse(f"Music/Artist {album % 19:02d}/Album {album:02d}/{track:02d} Track.flac",
                   rnd.randint(15 * MIB, 45 * MIB))

    for i in range(200):
        sparse(f"Letters/{1990 + i // 12}-{i % 12 + 1:02d} letter.odt",
               rnd.randint(20_000, 9 * MIB))

    for project in ["notes", "website"]:
        for i in range(30):
            sparse(f"src/{project}/file{i:02d}.c", rnd.randint(1_000, 80_000))
            sparse(f"src/{project}/.git/objects/{i:02d}/obj", rnd.randint(1_000, 200_000))
        sparse(f"src/{project}/scratch.tmp", 5 * MIB)
    for i in range(20):
        sparse(f"src/build/out{i:02d}.o", rnd.randint(100_000, 3 * MIB))
    sparse("src/build/sub/deep.o", 1 * MIB)

    sparse("Backups/laptop-2023.img", 5 * GIB)
    for i in range(10):
        sparse(f"Backups/logs/log{i}.txt", rnd.randint(1_000, 90_000))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    make_home(sys.argv[1])


if __name__ == "__main__":
    main()
