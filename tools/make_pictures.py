#!/usr/bin/env python3
"""Writes resources/pictures.src: the program's pictures as QuickDraw pictures of version 2,
made of the opcodes the program draws (rectangles, lines and text), and the pattern list 140.
Run it again after changing a picture here; the build reads only the .src it writes."""
import pathlib
import struct


class Picture:
    def __init__(self, width, height):
        self.frame = (0, 0, height, width)
        self.ops = bytearray()
        self.op(0x0011, struct.pack(">H", 0x02FF))
        self.op(0x0C00, bytes(24))

    def op(self, code, data=b""):
        if len(self.ops) % 2:
            self.ops += b"\0"
        self.ops += struct.pack(">H", code) + data

    def fore(self, r, g, b):
        self.op(0x001A, struct.pack(">HHH", r * 257, g * 257, b * 257))

    def paint(self, top, left, bottom, right):
        self.op(0x0031, struct.pack(">hhhh", top, left, bottom, right))

    def frame_rect(self, top, left, bottom, right):
        self.op(0x0030, struct.pack(">hhhh", top, left, bottom, right))

    def line(self, v0, h0, v1, h1):
        self.op(0x0020, struct.pack(">hhhh", v0, h0, v1, h1))

    def text(self, v, h, size, text, bold=False):
        self.op(0x000D, struct.pack(">h", size))
        self.op(0x0004, bytes([1 if bold else 0]))
        raw = text.encode("ascii")
        self.op(0x0028, struct.pack(">hhB", v, h, len(raw)) + raw)

    def bytes(self):
        self.op(0x00FF)
        body = struct.pack(">hhhhh", 0, *self.frame) + self.ops
        return bytes(body)


def hex_lines(data, width=32):
    return ['  $"' + data[i:i + width].hex().upper() + '"' for i in range(0, len(data), width)]


def splash():
    p = Picture(420, 250)
    p.fore(11, 53, 67)
    p.paint(0, 0, 250, 420)
    p.fore(40, 110, 130)
    p.paint(0, 0, 6, 420)
    p.fore(255, 255, 255)
    p.text(96, 26, 52, "Zentrel", True)
    p.fore(190, 215, 222)
    p.text(128, 30, 14, "Batch encoding for CD-ROM, download and streaming")
    p.fore(40, 110, 130)
    p.line(146, 30, 146, 390)
    return p.bytes()


def about():
    p = Picture(400, 260)
    p.fore(236, 240, 242)
    p.paint(0, 0, 260, 400)
    p.fore(11, 53, 67)
    p.paint(0, 0, 36, 400)
    p.fore(255, 255, 255)
    p.text(26, 13, 18, "About Zentrel", True)
    p.fore(11, 53, 67)
    p.text(90, 13, 36, "Zentrel", True)
    p.fore(60, 60, 60)
    p.text(118, 15, 12, "Batch media encoding")
    p.text(136, 15, 12, "for CD-ROM, download")
    p.text(154, 15, 12, "and streaming.")
    p.fore(120, 140, 150)
    p.frame_rect(49, 239, 201, 391)
    return p.bytes()


CREDITS = [
    "Zentrel 5", "", "Batch encoding for", "CD-ROM, download", "and streaming", "",
    "Engineering", "The Zentrel team", "", "Video processing", "The Zentrel team", "",
    "Audio processing", "The Zentrel team", "", "Media layer", "built on FFmpeg", "",
    "Windows and menus", "built on Qt", "", "Uploads", "built on libcurl", "",
    "Type", "DejaVu Sans", "", "Thank you", "for encoding", "with Zentrel", "", "",
]


def credits():
    p = Picture(150, 1800)
    p.fore(255, 255, 255)
    p.paint(0, 0, 1800, 150)
    p.fore(20, 20, 20)
    v = 170  # the first line appears from below the window's strip
    while v < 1800 - 20:
        for line in CREDITS:
            if v >= 1800 - 20:
                break
            if line:
                p.text(v, 8, 12, line, line in ("Zentrel 5", "Engineering", "Video processing",
                                                 "Audio processing", "Media layer", "Windows and menus",
                                                 "Uploads", "Type", "Thank you"))
            v += 20
    return p.bytes()


def tile(base, light, dark):
    p = Picture(32, 32)
    p.fore(*base)
    p.paint(0, 0, 32, 32)
    p.fore(*light)
    p.paint(0, 0, 16, 16)
    p.paint(16, 16, 32, 32)
    p.fore(*dark)
    p.line(31, 0, 31, 31)
    p.line(0, 31, 31, 31)
    return p.bytes()


def patterns():
    # The marquee's eight phases: diagonal stripes four pixels wide, each phase shifted one
    # pixel along, so that the outline's dashes seem to march as the phases follow each other.
    rows = []
    for phase in range(8):
        rows.append(bytes(sum(0x80 >> x for x in range(8) if (x - y - phase) % 8 < 4) for y in range(8)))
    return struct.pack(">H", len(rows)) + b"".join(rows)


def main():
    out = ["# The program's pictures and patterns, written by tools/make_pictures.py (edit that and run",
           "# it again). Each 'PICT' is a QuickDraw picture of version 2: a size word, the frame",
           "# rectangle (top, left, bottom, right) and opcodes; 'PAT#' 140 is a count and 8-byte",
           "# patterns.", ""]
    for pid, name, data in [(1000, "the start-up splash, 420 x 250", splash()),
                            (1001, "the About window, 400 x 260", about()),
                            (1002, "the About window's credits, 150 x 1800", credits()),
                            (7001, "the window background tile of the grey scheme", tile((192, 192, 192), (200, 200, 200), (176, 176, 176))),
                            (7002, "the window background tile of the blue scheme", tile((156, 176, 196), (166, 186, 206), (140, 160, 180)))]:
        out.append(f"# {name}")
        lines = hex_lines(data)
        out.append(f"PICT {pid}" + lines[0][1:])
        out += lines[1:]
        out.append("")
    out.append("# the outline patterns (XOR frames of the crop marquee and the hotspots)")
    lines = hex_lines(patterns())
    out.append("PAT# 140" + lines[0][1:])
    out += lines[1:]
    path = pathlib.Path(__file__).resolve().parent.parent / "resources" / "pictures.src"
    path.write_text("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
