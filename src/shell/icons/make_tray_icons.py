#!/usr/bin/env python3
"""Draws the tray icon sets (colour, white, black) at every tray size and writes them as PNG files.

The artwork is a phone outline with a play mark; the colour set puts it on a blue rounded square.
Run from anywhere; the files land beside this script.
"""
import os
import struct
import zlib

SIZES = (16, 20, 24, 28, 32, 36, 40, 48, 64)
SAMPLES = 4  # supersampling per axis for smooth edges


def rounded_rect(px, py, x0, y0, x1, y1, r):
    """True when the point lies inside the rounded rectangle."""
    if px < x0 or px > x1 or py < y0 or py > y1:
        return False
    cx = min(max(px, x0 + r), x1 - r)
    cy = min(max(py, y0 + r), y1 - r)
    return (px - cx) ** 2 + (py - cy) ** 2 <= r * r


def triangle(px, py, a, b, c):
    def side(p, q, r):
        return (p[0] - r[0]) * (q[1] - r[1]) - (q[0] - r[0]) * (p[1] - r[1])
    p = (px, py)
    d1, d2, d3 = side(p, a, b), side(p, b, c), side(p, c, a)
    neg = d1 < 0 or d2 < 0 or d3 < 0
    pos = d1 > 0 or d2 > 0 or d3 > 0
    return not (neg and pos)


def glyph(u, v):
    """Coverage of the phone glyph at unit coordinates (0..1)."""
    outer = rounded_rect(u, v, 0.28, 0.10, 0.72, 0.90, 0.09)
    inner = rounded_rect(u, v, 0.355, 0.20, 0.645, 0.80, 0.03)
    play = triangle(u, v, (0.44, 0.38), (0.44, 0.62), (0.60, 0.50))
    return (outer and not inner) or play


def pixel(style, u, v):
    """RGBA (0..255 floats) of one sample."""
    if style == "color":
        if glyph(u, v):
            if rounded_rect(u, v, 0.0, 0.0, 1.0, 1.0, 0.22):
                return (255, 255, 255, 255)
        if rounded_rect(u, v, 0.0, 0.0, 1.0, 1.0, 0.22):
            return (37, 117, 235, 255)
        return (0, 0, 0, 0)
    ink = (255, 255, 255) if style == "white" else (17, 17, 17)
    return (*ink, 255) if glyph(u, v) else (0, 0, 0, 0)


def render(style, size):
    rows = []
    for y in range(size):
        row = bytearray([0])  # filter type none
        for x in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    u = (x + (sx + 0.5) / SAMPLES) / size
                    v = (y + (sy + 0.5) / SAMPLES) / size
                    r, g, b, a = pixel(style, u, v)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = SAMPLES * SAMPLES
            alpha = acc[3] / n
            if alpha > 0:
                row += bytes([round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]), round(alpha)])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(size, raw):
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for style in ("color", "white", "black"):
        for size in SIZES:
            with open(os.path.join(here, f"tray-{style}-{size}.png"), "wb") as out:
                out.write(png(size, render(style, size)))


if __name__ == "__main__":
    main()
