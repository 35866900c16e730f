#!/usr/bin/env python3
"""Writes the example installation below this folder (run from anywhere),
or below the directory given as the one argument.

It is laid out as a DOS emulator serves it: drive C: from drive_c/, a CD-ROM
drive D: from cdrom/. The database holds the paths the BBS itself uses
(C:\\BBS\\FILES\\GAMES, ...), and the names on disk are in mixed case, as
files copied onto Linux usually are. KEMBRIX.CFG maps both drives."""
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "testing"))
sys.dont_write_bytecode = True  # nothing written into the source tree
from area_record import record  # noqa: E402  (the layout the tests share)

TOP = sys.argv[1] if len(sys.argv) > 1 else HERE


def write(path, data):
    full = os.path.join(TOP, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as f:
        f.write(data)


def listing(*lines):
    return b"".join(line.encode("cp437") + b"\r\n" for line in lines) + b"\x1a"


for old in ("drive_c", "cdrom", "bbs"):
    shutil.rmtree(os.path.join(TOP, old), ignore_errors=True)

AREAS = [
    (10, "Games Area", "C:\\BBS\\FILES\\GAMES", "C:\\BBS\\FILES\\GAMES\\FILES.BBS"),
    (50, "Sysop Tools", "C:\\BBS\\FILES\\SYSOP", "C:\\BBS\\FILES\\SYSOP\\FILES.BBS"),
    (10, "Shareware Utilities and Programs for DOS", "C:\\BBS\\FILES\\UTILS",
     "C:\\BBS\\FILES\\UTILS\\FILES.BBS"),
    (0, "New Uploads", "C:\\BBS\\FILES\\NEW", "C:\\BBS\\FILES\\NEW\\FILES.BBS"),
    # A drive-less path is on the drive of the BBS root, C:.
    (20, "Text Files and Documents", "\\BBS\\FILES\\TEXT", "\\BBS\\FILES\\TEXT\\FILES.BBS"),
    # The CD's listing lives on the hard disk, its files on the CD.
    (20, "CD-ROM: Programming", "D:\\PROGRAMS", "C:\\BBS\\LISTS\\CDPROG.BBS"),
]

write("KEMBRIX.CFG", b"C:\\BBS\r\nExample Sysop\r\nC: drive_c\r\nD: cdrom\r\n")
write("drive_c/BBS/Mwork/FAREA.DAT", b"".join(record(*a) for a in AREAS))
write("drive_c/BBS/Display/README", b"Kembrix writes its display files (dirs*.bbs) here.\n")

write("drive_c/BBS/Files/Games/Files.bbs", listing(
    "TETRIS.ZIP    12345  01-02-94  Falling blocks",
    "             the classic, for EGA and VGA",
    "CHESS.ZIP     20480  03-04-94  Chess against the PC",
    "MISSING.ZIP       0  05-06-94  Listed, but not on disk"))
write("drive_c/BBS/Files/Games/tetris.zip", b"T" * 12345)
write("drive_c/BBS/Files/Games/CHESS.ZIP", b"C" * 20480)

write("drive_c/BBS/Files/Sysop/files.bbs", listing("TOOLS.ZIP  Sysop only"))
write("drive_c/BBS/Files/Sysop/tools.zip", b"S" * 999)

write("drive_c/BBS/Files/Utils/FILES.BBS", listing(
    "PKZ204G.EXE  Archiver", "LIST90.ZIP   File viewer", "QEDIT.ZIP    Text editor"))
write("drive_c/BBS/Files/Utils/pkz204g.exe", b"P" * 202574)
write("drive_c/BBS/Files/Utils/List90.zip", b"L" * 45678)
write("drive_c/BBS/Files/Utils/qedit.zip", b"Q" * 87654)

write("drive_c/BBS/Files/New/files.bbs", listing("WELCOME.TXT  First upload"))
write("drive_c/BBS/Files/New/Welcome.txt", b"Hello from the new uploads area.\r\n")

write("drive_c/BBS/Files/Text/files.bbs", listing("README.TXT   About this BBS"))
write("drive_c/BBS/Files/Text/readme.txt", b"Welcome to the example BBS.\r\n")

write("drive_c/BBS/Lists/CDPROG.BBS", listing(
    "TC201.ZIP    Turbo C 2.01", "QB45.ZIP     QuickBASIC 4.5"))
write("cdrom/PROGRAMS/TC201.ZIP", b"C" * 30000)
write("cdrom/PROGRAMS/QB45.ZIP", b"B" * 40000)
