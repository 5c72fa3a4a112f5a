#!/usr/bin/env python3
"""Draws the application icon, a page with a quill on a rounded teal square, from
one description of its shapes: the PNG embedded in the program
(src/resources/icons/Quillarium.png, 256 px), the scalable SVG and the PNG sizes of
the hicolor icon theme (data/icons/). Pure Python, so it needs nothing installed.

    scripts/tools/draw-icon.py            # rewrites every icon file
    scripts/tools/draw-icon.py OUT.png N  # one PNG of N x N pixels"""
import math
import os
import struct
import sys
import zlib

APP_ID = "org.quillarium.Quillarium"
UNITS = 256  # the shapes below are given on a 256 x 256 canvas
THEME_SIZES = (16, 22, 24, 32, 48, 64, 128, 256, 512)

BACKGROUND = (8, 8, 248, 248, 48)  # left, top, right, bottom, corner radius
PAGE = (60, 44, 188, 212, 10)
PAGE_COLOUR = (250, 248, 240)
RULE_YS = range(84, 200, 22)
RULE_LEFT, RULE_RIGHT, RULE_HALF_WIDTH = 76, 172, 1.5
RULE_COLOUR = (150, 180, 190)
QUILL = ((212, 30), (118, 182))  # vane tip to nib point
VANE_END = 0.8  # fraction of the quill that is vane; the rest is the nib
NIB_HALF_WIDTH = 2.5
VANE_COLOUR = (60, 50, 90)
NIB_COLOUR = (30, 30, 40)
SHAFT = ((214, 28), (150, 132))
SHAFT_HALF_WIDTH = 1.2
SHAFT_COLOUR = (200, 190, 230)


def background_colour(y):
    t = y / UNITS
    return (round(22 + 10 * t), round(140 - 40 * t), round(150 - 30 * t))


def vane_half_width(t):
    return 3 + 16 * math.sin(math.pi * min(1.0, t * 1.25))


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


def pixel(x, y, scale):
    # Pixel centre in canvas units; distances are turned back into pixels.
    px, py = (x + 0.5) / scale, (y + 0.5) / scale
    colour = (0, 0, 0)
    alpha = 0.0
    a = coverage(rounded_rect_distance(px, py, *BACKGROUND) * scale)
    if a > 0:
        colour = background_colour(py)
        alpha = a
    a = coverage(rounded_rect_distance(px, py, *PAGE) * scale)
    if a > 0:
        colour = blend(colour, PAGE_COLOUR, a)
    for line_y in RULE_YS:
        if RULE_LEFT <= px <= RULE_RIGHT:
            a = coverage((RULE_HALF_WIDTH - abs(py - line_y)) * scale)
            if a > 0:
                colour = blend(colour, RULE_COLOUR, a)
    distance, t = segment_distance(px, py, *QUILL[0], *QUILL[1])
    width = vane_half_width(t) if t < VANE_END else NIB_HALF_WIDTH
    a = coverage((width - distance) * scale)
    if a > 0:
        colour = blend(colour, VANE_COLOUR if t < VANE_END else NIB_COLOUR, a)
    distance, _ = segment_distance(px, py, *SHAFT[0], *SHAFT[1])
    a = coverage((SHAFT_HALF_WIDTH - distance) * scale)
    if a > 0:
        colour = blend(colour, SHAFT_COLOUR, a)
    return colour + (round(alpha * 255),)


def png(size):
    scale = size / UNITS
    rows = [[pixel(x, y, scale) for x in range(size)] for y in range(size)]

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def rgb(colour):
    return "#%02x%02x%02x" % colour


def svg():
    def rect(shape, fill):
        left, top, right, bottom, radius = shape
        return ('<rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="%s"/>' %
                (left, top, right - left, bottom - top, radius, fill))

    def line(segment, half_width, colour, cap):
        (ax, ay), (bx, by) = segment
        return ('<line x1="%g" y1="%g" x2="%g" y2="%g" stroke="%s" stroke-width="%g" '
                'stroke-linecap="%s"/>' % (ax, ay, bx, by, rgb(colour), 2 * half_width, cap))

    # The vane: its outline on both sides of the quill, sampled along it.
    (ax, ay), (bx, by) = QUILL
    length = math.hypot(bx - ax, by - ay)
    nx, ny = -(by - ay) / length, (bx - ax) / length
    steps = [VANE_END * i / 48 for i in range(49)]
    side = [(ax + t * (bx - ax), ay + t * (by - ay), vane_half_width(t)) for t in steps]
    outline = ([(x + nx * w, y + ny * w) for x, y, w in side] +
               [(x - nx * w, y - ny * w) for x, y, w in reversed(side)])
    vane = '<polygon points="%s" fill="%s"/>' % (
        " ".join("%.2f,%.2f" % point for point in outline), rgb(VANE_COLOUR))
    nib_start = (ax + VANE_END * (bx - ax), ay + VANE_END * (by - ay))
    parts = [
        '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">' %
        (UNITS, UNITS, UNITS, UNITS),
        # Across the background's own box, from its top edge to its bottom edge.
        '<defs><linearGradient id="teal" x1="0" y1="0" x2="0" y2="1">'
        '<stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/>'
        '</linearGradient></defs>' % (rgb(background_colour(BACKGROUND[1])),
                                      rgb(background_colour(BACKGROUND[3]))),
        rect(BACKGROUND, "url(#teal)"),
        rect(PAGE, rgb(PAGE_COLOUR)),
    ]
    parts += [line(((RULE_LEFT, y), (RULE_RIGHT, y)), RULE_HALF_WIDTH, RULE_COLOUR, "butt")
              for y in RULE_YS]
    parts += [
        '<circle cx="%g" cy="%g" r="%g" fill="%s"/>' % (ax, ay, vane_half_width(0),
                                                       rgb(VANE_COLOUR)),
        vane,
        line((nib_start, QUILL[1]), NIB_HALF_WIDTH, NIB_COLOUR, "round"),
        line(SHAFT, SHAFT_HALF_WIDTH, SHAFT_COLOUR, "round"),
        "</svg>",
    ]
    return ("\n".join(parts) + "\n").encode()


def write(path, contents):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb") as handle:
        handle.write(contents)


if __name__ == "__main__":
    if len(sys.argv) == 3:
        write(sys.argv[1], png(int(sys.argv[2])))
        sys.exit(0)
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    write(os.path.join(root, "src/resources/icons/Quillarium.png"), png(256))
    theme = os.path.join(root, "data/icons/hicolor")
    write(os.path.join(theme, "scalable/apps/%s.svg" % APP_ID), svg())
    for size in THEME_SIZES:
        write(os.path.join(theme, "%dx%d/apps/%s.png" % (size, size, APP_ID)), png(size))
