#!/usr/bin/env python3
"""Writes a BBS whose listings name sparse files of 3 GiB, 5 GiB and
4,294,967,295 bytes below the directory given as the one argument: one area
holds all three (a total past 4 GiB), one the file just below 4 GiB alone.
The files take next to no disk space; the program reads only their lengths."""
import os
import struct
import sys

TOP = sys.argv[1]
GIB = 1 << 30
FILES = {"THREE.ZIP": 3 * GIB, "FIVE.ZIP": 5 * GIB, "EDGE.ZIP": (1 << 32) - 1}


def field(text, size):
    data = text.encode("cp437")
    return data + b"\0" * (size - len(data))


def record(level, name, directory, listing):
    rec = struct.pack("<h", level) + b"\0" * 4 + field(name, 41) + field(directory, 81)
    rec += b"\0" * 81 + field(listing, 81)
    return rec + b"\0" * (1280 - len(rec))


def write(path, data):
    full = os.path.join(TOP, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as f:
        f.write(data)


def listing(*lines):
    return b"".join(line.encode("cp437") + b"\r\n" for line in lines) + b"\x1a"


write("KEMBRIX.CFG", b"BBS\r\nLarge File Sysop\r\n")
write("BBS/MWORK/FAREA.DAT", record(10, "Disk Images", "BBS\\FILES\\BIG", "BBS\\FILES\\BIG\\FILES.BBS")
      + record(10, "Just Below 4 GiB", "BBS\\FILES\\EDGE", "BBS\\FILES\\EDGE\\FILES.BBS"))
os.makedirs(os.path.join(TOP, "BBS/DISPLAY"), exist_ok=True)
write("BBS/FILES/BIG/FILES.BBS", listing(*(f"{name:<13}Image" for name in FILES)))
write("BBS/FILES/EDGE/FILES.BBS", listing("EDGE.ZIP     Image"))
for directory, names in (("BIG", FILES), ("EDGE", ["EDGE.ZIP"])):
    for name in names:
        with open(os.path.join(TOP, "BBS/FILES", directory, name), "wb") as f:
            f.truncate(FILES[name])
