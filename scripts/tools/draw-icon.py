#!/usr/bin/env python3
"""Draws the application icon (src/resources/icons/Quillarium.png): a page with a
quill on a rounded teal square. Pure Python, so it needs nothing installed."""
import math
import struct
import sys
import zlib

SIZE = 256


def blend(dst, src, alpha):
    return tuple(round(d * (1 - alpha) + s * alpha) for d, s in zip(dst, src))


def coverage(inside_distance):
    # Anti-aliased edge: distance (pixels) inside the shape -> 0..1 coverage.
    return max(0.0, min(1.0, inside_distance + 0.5))


def rounded_rect_distance(x, y, left, top, right, bottom, radius):
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return radius - math.hypot(x - cx, y - cy)


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy)), t


def pixel(x, y):
    px, py = x + 0.5, y + 0.5
    colour = (0, 0, 0)
    alpha = 0.0
    # Background: rounded square with a vertical teal gradient.
    a = coverage(rounded_rect_distance(px, py, 8, 8, 248, 248, 48))
    if a > 0:
        t = py / SIZE
        colour = (round(22 + 10 * t), round(140 - 40 * t), round(150 - 30 * t))
        alpha = a
    # The page.
    a = coverage(rounded_rect_distance(px, py, 60, 44, 188, 212, 10))
    if a > 0:
        colour = blend(colour, (250, 248, 240), a)
    # Ruled lines on the page.
    for line_y in range(84, 200, 22):
        if 76 <= px <= 172:
            a = coverage(1.5 - abs(py - line_y))
            if a > 0:
                colour = blend(colour, (150, 180, 190), a)
    # The quill: a feather vane along a diagonal with a dark nib.
    distance, t = segment_distance(px, py, 212, 30, 118, 182)
    width = 3 + 16 * math.sin(math.pi * min(1.0, t * 1.25)) if t < 0.8 else 2.5
    a = coverage(width - distance)
    if a > 0:
        shade = (60, 50, 90) if t < 0.8 else (30, 30, 40)
        colour = blend(colour, shade, a)
    distance, _ = segment_distance(px, py, 214, 28, 150, 132)
    a = coverage(1.2 - distance)
    if a > 0:
        colour = blend(colour, (200, 190, 230), a)
    return colour + (round(alpha * 255),)


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    target = sys.argv[1] if len(sys.argv) > 1 else "src/resources/icons/Quillarium.png"
    rows = [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
    with open(target, "wb") as handle:
        handle.write(png(SIZE, SIZE, rows))
