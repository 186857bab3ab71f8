#!/usr/bin/env python3
"""Makes a tree of sparse files for the scan benchmark, quickly and always the same way.

Usage: make_scan_tree.py flat|deep FILES FOLDER
  flat: FOLDER/dNNNN/fileNNNN.bin, 1,000 files a folder, all folders directly in FOLDER.
  deep: 100 files a folder at the bottom of nested folders, one level per decimal digit of the
        folder's number (levelD/.../levelD/fileNN.bin), so 1,000,000 files are 5 levels down.
Sizes are mixed and sparse: nothing is written, so a tree of a million files takes only inodes.
"""
import os
import sys


def file_size(k):
    return (k * 7919) % 1000003


def make(folder, names, first):
    os.makedirs(folder, exist_ok=True)
    for offset, name in enumerate(names):
        fd = os.open(os.path.join(folder, name), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        os.ftruncate(fd, file_size(first + offset))
        os.close(fd)


def main():
    shape, files, top = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    per_folder = 1000 if shape == "flat" else 100
    folders = (files + per_folder - 1) // per_folder
    digits = len(str(max(folders - 1, 0)))
    made = 0
    for f in range(folders):
        if shape == "flat":
            folder = os.path.join(top, "d%04d" % f)
        else:
            folder = os.path.join(top, *("level%s" % d for d in "%0*d" % (digits, f)))
        count = min(per_folder, files - made)
        make(folder, ["file%0*d.bin" % (len(str(per_folder - 1)), k) for k in range(count)], made)
        made += count
    print("%s tree: %d files in %d folders under %s" % (shape, made, folders, top))


if __name__ == "__main__":
    main()
