#!/usr/bin/env python3
"""Writes the front end's images into a folder's graphics/: the page icon,
a 32x32 PNG drawn here (a dark tile with a light ring), so no binary file
is kept in the source tree."""
import os
import struct
import sys
import zlib

SIZE = 32
TILE = (34, 49, 63)
RING = (240, 163, 10)


def pixel(x, y):
    centre = (SIZE - 1) / 2
    distance = ((x - centre) ** 2 + (y - centre) ** 2) ** 0.5
    return RING if 8 <= distance <= 12 else TILE


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png():
    rows = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(SIZE)) for y in range(SIZE))
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9))
            + chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: stage_graphics.py <htdocs folder>")
    folder = os.path.join(sys.argv[1], "graphics")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "ovsrv.png"), "wb") as out:
        out.write(png())


if __name__ == "__main__":
    main()
