#!/usr/bin/env python3
"""Writes the example BBS below this folder (run from anywhere)."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def field(text, size):
    data = text.encode("cp437")
    assert len(data) <= size
    return data + b"\0" * (size - len(data))


def record(level, name, directory, listing):
    rec = struct.pack("<h", level) + b"\0" * 4 + field(name, 41) + field(directory, 81)
    rec += b"\0" * 81 + field(listing, 81)
    return rec + b"\0" * (1280 - len(rec))


def write(path, data):
    full = os.path.join(HERE, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as f:
        f.write(data)


def listing(*lines):
    return b"".join(line.encode("cp437") + b"\r\n" for line in lines) + b"\x1a"


AREAS = [
    (10, "Games Area", "BBS\\FILES\\GAMES", "BBS\\FILES\\GAMES\\FILES.BBS"),
    (50, "Sysop Tools", "BBS\\FILES\\SYSOP", "BBS\\FILES\\SYSOP\\FILES.BBS"),
    (10, "Shareware Utilities and Programs for DOS", "BBS\\FILES\\UTILS", "BBS\\FILES\\UTILS\\FILES.BBS"),
    (0, "New Uploads", "BBS\\FILES\\NEW", "BBS\\FILES\\NEW\\FILES.BBS"),
    (20, "Text Files and Documents", "BBS\\FILES\\TEXT", "BBS\\FILES\\TEXT\\FILES.BBS"),
]

write("KEMBRIX.CFG", b"BBS\r\nExample Sysop\r\n")
write("bbs/mwork/farea.dat", b"".join(record(*a) for a in AREAS))
write("bbs/display/README", b"Kembrix writes its display files (dirs*.bbs) here.\n")

write("bbs/files/games/files.bbs", listing(
    "TETRIS.ZIP    12345  01-02-94  Falling blocks",
    "             the classic, for EGA and VGA",
    "CHESS.ZIP     20480  03-04-94  Chess against the PC",
    "MISSING.ZIP       0  05-06-94  Listed, but not on disk"))
write("bbs/files/games/tetris.zip", b"T" * 12345)
write("bbs/files/games/CHESS.ZIP", b"C" * 20480)

write("bbs/files/sysop/files.bbs", listing("TOOLS.ZIP  Sysop only"))
write("bbs/files/sysop/tools.zip", b"S" * 999)

write("bbs/files/utils/FILES.BBS", listing(
    "PKZ204G.EXE  Archiver", "LIST90.ZIP   File viewer", "QEDIT.ZIP    Text editor"))
write("bbs/files/utils/pkz204g.exe", b"P" * 202574)
write("bbs/files/utils/list90.zip", b"L" * 45678)
write("bbs/files/utils/qedit.zip", b"Q" * 87654)

os.makedirs(os.path.join(HERE, "bbs/files/new"), exist_ok=True)
write("bbs/files/new/README", b"No listing yet: this area gets no line.\n")

write("bbs/files/text/files.bbs", listing("README.TXT   About this BBS"))
write("bbs/files/text/readme.txt", b"Welcome to the example BBS.\r\n")
