#!/usr/bin/env python3
"""Writes the front end's images into a folder's graphics/, drawn here so
that no binary file is kept in the source tree: the page icon (a dark tile
with a light ring), the blank silk the server names for a runner without
silks, the settlement report's logo, and one small icon per sport the ladders name
(graphics/sportsicons/<event type>.png)."""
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


def png(draw=pixel, size=SIZE, height=None):
    """A size x size (or size x height) RGBA PNG; draw(x, y) gives (r, g, b) or (r, g, b, a)."""
    height = size if height is None else height

    def rgba(x, y):
        colour = draw(x, y)
        return bytes(colour if len(colour) == 4 else (*colour, 255))
    rows = b"".join(b"\x00" + b"".join(rgba(x, y) for x in range(size)) for y in range(height))
    header = struct.pack(">IIBBBBB", size, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9))
            + chunk(b"IEND", b""))


# The event types whose ladders name an icon of their own; any other gets 0.png.
SPORTS = (0, 1, 2, 3, 4, 5, 6, 8, 10, 14, 15, 1477, 3503, 4339, 6231, 6422, 6423, 7511, 7522, 7523,
          7524, 61420, 451485, 468328, 998917, 998919, 998920, 2378961, 5412697, 26420387)
ICON = 16
SILK = 24
CLEAR = (0, 0, 0, 0)


def silk(x, y):
    """A plain grey racing shirt: body, sleeves and collar, on clear ground."""
    body = 6 <= x <= 17 and 4 <= y <= 21
    sleeves = 2 <= x <= 21 and 4 <= y <= 10 and abs(x - 11.5) - 5 <= (10 - y) * 1.2
    collar = 9 <= x <= 14 and 3 <= y <= 5
    if collar:
        return (120, 128, 136)
    if body or sleeves:
        edge = x in (6, 17) and y > 10 or y in (4, 21)
        return (150, 158, 166) if edge else (226, 230, 234)
    return CLEAR


def sport_icon(event_type):
    """A round tile in a colour of the sport's own, a lighter ring inside."""
    hue = (event_type * 2654435761) & 0xFFFFFF
    base = (60 + (hue >> 16) % 150, 60 + (hue >> 8 & 0xFF) % 150, 60 + (hue & 0xFF) % 150)
    light = tuple(min(255, c + 90) for c in base)

    def draw(x, y):
        distance = ((x - 7.5) ** 2 + (y - 7.5) ** 2) ** 0.5
        if distance > 7.5:
            return CLEAR
        return light if 3 <= distance <= 4.5 else base
    return draw


LOGO = (185, 92)   # the size the report's page shows it at


def logo_pixel(x, y):
    """The page icon's ring on a wide dark tile, at the report page's size."""
    distance = ((x - 46) ** 2 + (y - 46) ** 2) ** 0.5
    return RING if 24 <= distance <= 34 else TILE


def write(path, data):
    with open(path, "wb") as out:
        out.write(data)


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: stage_graphics.py <htdocs folder>")
    folder = os.path.join(sys.argv[1], "graphics")
    os.makedirs(folder, exist_ok=True)
    write(os.path.join(folder, "ovsrv.png"), png())
    # The settlement report's logo, where its page names it.
    logo = os.path.join(sys.argv[1], "assets", "layouts", "layout", "img")
    os.makedirs(logo, exist_ok=True)
    write(os.path.join(logo, "logocmr.png"), png(logo_pixel, *LOGO))
    write(os.path.join(folder, "blanksilk.png"), png(silk, SILK))
    icons = os.path.join(folder, "sportsicons")
    os.makedirs(icons, exist_ok=True)
    for event_type in SPORTS:
        write(os.path.join(icons, "%d.png" % event_type), png(sport_icon(event_type), ICON))


if __name__ == "__main__":
    main()
