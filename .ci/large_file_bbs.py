#!/usr/bin/env python3
"""Writes a BBS whose listings name sparse files of 3 GiB, 5 GiB and
4,294,967,295 bytes below the directory given as the one argument: one area
holds all three (a total past 4 GiB), one the file just below 4 GiB alone.
The files take next to no disk space; the program reads only their lengths."""
import os
import pathlib
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "testing"))
sys.dont_write_bytecode = True  # nothing written into the source tree
from area_record import record  # noqa: E402  (the layout the tests share)

TOP = pathlib.Path(sys.argv[1])
GIB = 1 << 30
SIZES = {"THREE.ZIP": 3 * GIB, "FIVE.ZIP": 5 * GIB, "EDGE.ZIP": (1 << 32) - 1}
AREAS = {"BIG": ("Disk Images", list(SIZES)), "EDGE": ("Just Below 4 GiB", ["EDGE.ZIP"])}

(TOP / "BBS/MWORK").mkdir(parents=True, exist_ok=True)
(TOP / "BBS/DISPLAY").mkdir(parents=True, exist_ok=True)
(TOP / "KEMBRIX.CFG").write_bytes(b"BBS\r\nLarge File Sysop\r\n")
(TOP / "BBS/MWORK/FAREA.DAT").write_bytes(b"".join(
    record(10, name, f"BBS\\FILES\\{folder}", f"BBS\\FILES\\{folder}\\FILES.BBS")
    for folder, (name, _) in AREAS.items()))
for folder, (_, names) in AREAS.items():
    files = TOP / "BBS/FILES" / folder
    files.mkdir(parents=True, exist_ok=True)
    lines = b"".join(f"{name:<13}Image\r\n".encode("cp437") for name in names)
    (files / "FILES.BBS").write_bytes(lines + b"\x1a")
    for name in names:
        with open(files / name, "wb") as f:
            f.truncate(SIZES[name])
