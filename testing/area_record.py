"""One record of the area database as the BBS stores it, for the scripts
that build BBS trees (the example's generator, the terminal tests).

A record is 1280 bytes: the security level (little-endian), the name, the
files' directory and the listing's path, each padded with NULs. The C++
fixtures hold the same layout in testing/area_record_bytes.cpp; the reader's
own account is areas/area_file.cpp."""
import struct

RECORD_SIZE = 1280
LEVEL_FORMAT = "<h"
NAME_OFFSET = 6
NAME_SIZE = 41
DIRECTORY_OFFSET = 47
LISTING_PATH_OFFSET = 209
PATH_SIZE = 81


def field(text, size):
    """TEXT in code page 437, padded with NULs to SIZE bytes; a text too long
    for its field is a mistake in the caller's tree, not something to cut."""
    data = text.encode("cp437")
    if len(data) > size:
        raise ValueError(f"{text!r} does not fit a field of {size} bytes")
    return data + b"\0" * (size - len(data))


def record(level, name, directory, listing_path):
    """The record's 1280 bytes."""
    data = bytearray(RECORD_SIZE)
    data[0:2] = struct.pack(LEVEL_FORMAT, level)
    data[NAME_OFFSET:NAME_OFFSET + NAME_SIZE] = field(name, NAME_SIZE)
    data[DIRECTORY_OFFSET:DIRECTORY_OFFSET + PATH_SIZE] = field(directory, PATH_SIZE)
    data[LISTING_PATH_OFFSET:LISTING_PATH_OFFSET + PATH_SIZE] = field(listing_path, PATH_SIZE)
    return bytes(data)
