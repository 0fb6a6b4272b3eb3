#!/usr/bin/env python3
"""Draws the plug-in's 32 x 32, 8-bit palettized picture of a data source (a heart-rate
watch with a pulse line) and writes it as a BMP file."""
import struct
import sys

W = H = 32
palette = [(0, 0, 0)] * 256
WHITE, DARK, FACE, RED, STRAP = 0, 1, 2, 3, 4
palette[WHITE] = (255, 255, 255)
palette[DARK] = (40, 44, 52)
palette[FACE] = (225, 232, 240)
palette[RED] = (214, 40, 57)
palette[STRAP] = (90, 96, 110)

px = [[WHITE] * W for _ in range(H)]
for y in range(H):
    for x in range(11, 21):
        if y < 6 or y > 25:
            px[y][x] = STRAP
cx, cy, r = 15.5, 15.5, 10.5
for y in range(H):
    for x in range(W):
        d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
        if d <= r:
            px[y][x] = DARK if d > r - 2 else FACE
pulse = [(8, 16), (11, 16), (12, 13), (14, 20), (16, 10), (18, 18), (19, 16), (23, 16)]
for (x0, y0), (x1, y1) in zip(pulse, pulse[1:]):
    steps = max(abs(x1 - x0), abs(y1 - y0))
    for i in range(steps + 1):
        x = round(x0 + (x1 - x0) * i / steps)
        y = round(y0 + (y1 - y0) * i / steps)
        px[y][x] = RED

rows = b"".join(bytes(px[H - 1 - y]) for y in range(H))  # bottom-up
pal = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)
info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 8, 0, len(rows), 2835, 2835, 256, 0)
offset = 14 + len(info) + len(pal)
header = struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset)
with open(sys.argv[1], "wb") as f:
    f.write(header + info + pal + rows)
