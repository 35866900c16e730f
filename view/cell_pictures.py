"""Pictures of character cells, read back cell by cell, for the viewer's
web page test: a PNG reader (palette, RGB and RGBA, 8 bits per sample or
fewer for a palette) and, for each cell of a grid, the colour of its
background and of its ink, each as one of the PC's 16 colours."""
import struct
import zlib

PALETTE = [(0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
           (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
           (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
           (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF)]


def read_png(path):
    """Width, height and rows of (r, g, b) pixels."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG"
    pos, idat, palette = 8, b"", []
    while pos < len(data):
        size, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + size]
        pos += 12 + size
        if kind == b"IHDR":
            width, height, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert interlace == 0, "interlaced PNG"
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour_type]
    bits = depth * channels
    stride = (width * bits + 7) // 8
    step = max(1, bits // 8)
    raw = zlib.decompress(idat)
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - step] if i >= step else 0
            up = previous[i]
            corner = previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc
                                      else corner)) & 255
        previous = line
        if colour_type == 3:
            per_byte = 8 // depth
            pixels = [palette[(line[x // per_byte] >> (8 - depth * (x % per_byte + 1)))
                              & ((1 << depth) - 1)] for x in range(width)]
        else:
            pixels = [tuple(line[x * channels:x * channels + 3]) if channels >= 3
                      else (line[x * channels],) * 3 for x in range(width)]
        rows.append(pixels)
    return width, height, rows


def nearest(colour):
    """The PC colour nearest to an (r, g, b)."""
    return min(range(16), key=lambda i: sum((a - b) ** 2 for a, b in zip(PALETTE[i], colour)))


def cell_colours(rows, left, top, cell_width, cell_height, columns, count):
    """For each of `count` rows of `columns` cells whose top-left corner is
    (left, top): (background, ink) as PC colours, ink None for a cell without
    any. The background is the cell's commonest colour; the ink is its
    pixel farthest from that background, so a glyph's smoothed edges do not
    count, only its core."""
    cells = []
    for row in range(count):
        line = []
        for column in range(columns):
            x0, y0 = left + column * cell_width, top + row * cell_height
            seen = {}
            for y in range(int(y0 + 1), int(y0 + cell_height - 1)):
                for x in range(int(x0 + 1), int(x0 + cell_width - 1)):
                    seen[rows[y][x]] = seen.get(rows[y][x], 0) + 1
            background = max(seen, key=seen.get)
            far = max(seen, key=lambda c: sum((a - b) ** 2 for a, b in zip(c, background)))
            distance = sum((a - b) ** 2 for a, b in zip(far, background))
            line.append((nearest(background), nearest(far) if distance > 3 * 60 ** 2 else None))
        cells.append(line)
    return cells


def region(rows, outside):
    """The box (left, top, right, bottom) of the first area, from the top,
    whose pixels are not the colour `outside`: the first screen's grid."""
    top = next(y for y, line in enumerate(rows) if any(p != outside for p in line))
    line = rows[top]
    left = next(x for x, p in enumerate(line) if p != outside)
    right = next((x for x in range(left, len(line)) if line[x] == outside), len(line))
    bottom = next((y for y in range(top, len(rows)) if rows[y][left] == outside), len(rows))
    return left, top, right, bottom
