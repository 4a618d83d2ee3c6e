#!/usr/bin/env python3
"""Writes resources/icons.src: the program's icons ('WICO', found by name). An icon is its
width and height (16-bit, high byte first), then its pixels row after row, four bytes each:
alpha, red, green, blue. Run it again after changing an icon."""

import os
import struct

SIZE = 16
INK = (0x30, 0x30, 0x30)
EDGE = (0xF0, 0xF0, 0xF0)


def inside(px, py, corners):
    """Whether the point lies inside the triangle (edges included)."""
    (x1, y1), (x2, y2), (x3, y3) = corners

    def side(ax, ay, bx, by):
        return (bx - ax) * (py - ay) - (by - ay) * (px - ax)

    d1, d2, d3 = side(x1, y1, x2, y2), side(x2, y2, x3, y3), side(x3, y3, x1, y1)
    has_neg = d1 < 0 or d2 < 0 or d3 < 0
    has_pos = d1 > 0 or d2 > 0 or d3 > 0
    return not (has_neg and has_pos)


def triangle_icon(corners):
    """A solid triangle with a light one-pixel rim on a clear ground, pixel centres tested."""
    solid = [[inside(x + 0.5, y + 0.5, corners) for x in range(SIZE)] for y in range(SIZE)]
    data = bytearray(struct.pack(">HH", SIZE, SIZE))
    for y in range(SIZE):
        for x in range(SIZE):
            if solid[y][x]:
                data += bytes((0xFF,) + INK)
            elif any(0 <= y + dy < SIZE and 0 <= x + dx < SIZE and solid[y + dy][x + dx]
                     for dy in (-1, 0, 1) for dx in (-1, 0, 1)):
                data += bytes((0xFF,) + EDGE)
            else:
                data += bytes((0, 0, 0, 0))
    return bytes(data)


def hex_lines(data, width=32):
    return [f'  $"{data[i:i + width].hex().upper()}"' for i in range(0, len(data), width)]


def main():
    icons = [
        (1100, "TOGGLE1", "the toggle when off: a triangle pointing right",
         triangle_icon([(4, 2), (4, 14), (12, 8)])),
        (1101, "TOGGLE2", "the toggle when on: a triangle pointing down",
         triangle_icon([(2, 4), (14, 4), (8, 12)])),
    ]
    out = ["# The program's icons, written by tools/make_icons.py (edit that and run it again). A",
           "# 'WICO' is found by name: its width and height (16-bit, high byte first), then its pixels",
           "# row after row, four bytes each: alpha, red, green, blue.", ""]
    for rid, name, what, data in icons:
        out.append(f"# {what}")
        lines = hex_lines(data)
        out.append(f'WICO {rid} ("{name}")' + lines[0][1:])
        out += lines[1:]
        out.append("")
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "icons.src")
    with open(path, "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
