#!/usr/bin/env python3
"""Draws the uninstaller's built-in placeholder logo: a 256 x 256 RGBA PNG of a blue tile with
a white keyboard on it. The picture is committed beside the uninstaller; the build turns it
into bytes in the program. Run again only to change the artwork:

  tools/placeholder-logo/draw.py apps/uninstall/placeholder_logo.png
"""
import struct
import sys
import zlib

SIZE = 256
SUB = 4  # samples per pixel side


def rounded(px, py, x, y, w, h, r):
    """Whether the point lies in the rounded rectangle."""
    if px < x or py < y or px > x + w or py > y + h:
        return False
    cx = min(max(px, x + r), x + w - r)
    cy = min(max(py, y + r), y + h - r)
    return (px - cx) ** 2 + (py - cy) ** 2 <= r * r


KEYS = [(58 + c * 50, 92 + row * 40, 40, 30, 7) for row in range(2) for c in range(3)]
KEYS.append((80, 172, 96, 22, 7))          # the space bar


def sample(px, py):
    """Straight RGBA of one sample point."""
    if not rounded(px, py, 8, 8, 240, 240, 52):
        return (0, 0, 0, 0)
    t = (px + py) / (2 * SIZE)
    top, bottom = (0x6B, 0xA3, 0xFF), (0x3A, 0x6F, 0xD0)
    base = tuple(round(a + (b - a) * t) for a, b in zip(top, bottom))
    board = rounded(px, py, 40, 76, 176, 134, 18) and not rounded(px, py, 46, 82, 164, 122, 13)
    if board or any(rounded(px, py, *k) for k in KEYS):
        return (255, 255, 255, 255)
    return base + (255,)


def main(out):
    rows = bytearray()
    for y in range(SIZE):
        rows.append(0)
        for x in range(SIZE):
            acc = [0, 0, 0, 0]
            for sy in range(SUB):
                for sx in range(SUB):
                    r, g, b, a = sample(x + (sx + 0.5) / SUB, y + (sy + 0.5) / SUB)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            a = acc[3]
            rgb = [round(c / a) if a else 0 for c in acc[:3]]
            rows += bytes(rgb + [round(a / (SUB * SUB))])

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    with open(out, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main(sys.argv[1])
