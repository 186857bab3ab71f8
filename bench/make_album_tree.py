#!/usr/bin/env python3
"""Makes a music tree of sparse files for the collections benchmark, always the same way.

Usage: make_album_tree.py ALBUMS SMALLEST_MIB LARGEST_MIB SEED FOLDER
  FOLDER/Artist NNN/Album NNNN/NN Track.flac: ALBUMS albums of 5 to 25 tracks, each track of
  SMALLEST_MIB to LARGEST_MIB MiB (any byte count between), an artist for every 7 albums.
Nothing is written into the files: the tree takes only inodes.
"""
import os
import random
import sys

MIB = 1 << 20


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    albums, smallest, largest, seed = (int(arg) for arg in sys.argv[1:5])
    top = sys.argv[5]
    rnd = random.Random(seed)
    for album in range(albums):
        folder = os.path.join(top, "Artist %03d" % (album // 7), "Album %04d" % album)
        os.makedirs(folder, exist_ok=True)
        for track in range(rnd.randint(5, 25)):
            path = os.path.join(folder, "%02d Track.flac" % (track + 1))
            with open(path, "wb") as out:
                out.truncate(rnd.randint(smallest * MIB, largest * MIB))


if __name__ == "__main__":
    main()
