#!/usr/bin/env python3
"""Writes a BBS whose listings name sparse files of 3 GiB, 5 GiB and
4,294,967,295 bytes below the directory given as the one argument: one area
holds all three (a total past 4 GiB), one the file just below 4 GiB alone.
The files take next to no disk space; the program reads only their lengths."""
import os
import sys

sys.dont_write_bytecode = True  # no cache left in the example's folder
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples"))
from make_example_bbs import listing, record, write  # noqa: E402

TOP = sys.argv[1]
GIB = 1 << 30
FILES = {"THREE.ZIP": 3 * GIB, "FIVE.ZIP": 5 * GIB, "EDGE.ZIP": (1 << 32) - 1}
AREAS = {"BIG": ("Disk Images", list(FILES)), "EDGE": ("Just Below 4 GiB", ["EDGE.ZIP"])}

write(TOP, "KEMBRIX.CFG", b"BBS\r\nLarge File Sysop\r\n")
write(TOP, "BBS/MWORK/FAREA.DAT", b"".join(
    record(10, name, f"BBS\\FILES\\{folder}", f"BBS\\FILES\\{folder}\\FILES.BBS")
    for folder, (name, _) in AREAS.items()))
os.makedirs(os.path.join(TOP, "BBS/DISPLAY"), exist_ok=True)
for folder, (_, names) in AREAS.items():
    write(TOP, f"BBS/FILES/{folder}/FILES.BBS", listing(*(f"{name:<13}Image" for name in names)))
    for name in names:
        with open(os.path.join(TOP, "BBS/FILES", folder, name), "wb") as f:
            f.truncate(FILES[name])
