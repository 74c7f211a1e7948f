#!/usr/bin/env python3
"""Checks the rendered artwork: every PNG present, right size, 8-bit RGBA.

Usage: check.py [images-folder]   (default: resources/images of the repo)
"""

import os
import struct
import sys
import zlib

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from generate import (SIZES, FACES, PANEL_W, PANEL_H, Jar,  # noqa: E402
                      WALL_IN, LIQ_TOP, LIQ_BOTTOM)


def read_rgba(path):
    """Decodes an 8-bit RGBA, non-interlaced PNG into rows of bytes."""
    with open(path, "rb") as fh:
        data = fh.read()
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            w, h = struct.unpack(">II", body[:8])
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = w * 4
    rows, prev = [], bytearray(stride)
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = prev[i]
            c = prev[i - 4] if i >= 4 else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pr = a if pa <= pb and pa <= pc else b if pb <= pc else c
                line[i] = (line[i] + pr) & 255
        rows.append(bytes(line))
        prev = line
    return w, h, rows


def jar_alpha(folder, face):
    """Mean and largest alpha (0..1) over the liquid area of a face."""
    w, h, rows = read_rgba(os.path.join(folder, f"blender_{face}.png"))
    jar = Jar(FACES[face]["vis_x"])
    total = count = peak = 0
    y = 47.0  # below the lid rim and its shadow
    while y < LIQ_BOTTOM - 10:
        x = jar.xl(y) + WALL_IN + 2
        while x < jar.xr(y) - WALL_IN - 2:
            px = int(x * w / PANEL_W)
            py = int(y * h / PANEL_H)
            a = rows[py][px * 4 + 3]
            total += a
            count += 1
            peak = max(peak, a)
            x += 1.0
        y += 1.0
    return total / count / 255.0, peak / 255.0


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    folder = argv[1] if len(argv) > 1 else os.path.join(
        here, "..", "..", "resources", "images")
    bad = 0
    # every picture at its own size, and NAME_2x at exactly twice it
    expected = dict(SIZES)
    expected.update({name + "_2x": (2 * w, 2 * h) for name, (w, h) in SIZES.items()})
    for name, (w, h) in sorted(expected.items()):
        path = os.path.join(folder, name + ".png")
        try:
            with open(path, "rb") as fh:
                head = fh.read(33)
        except OSError:
            print(f"missing: {name}.png")
            bad += 1
            continue
        if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
            print(f"not a PNG: {name}.png")
            bad += 1
            continue
        pw, ph, depth, ctype = struct.unpack(">IIBB", head[16:26])
        if (pw, ph, depth, ctype) != (w, h, 8, 6):
            print(f"{name}.png: {pw}x{ph}, depth {depth}, colour type "
                  f"{ctype}; expected {w}x{h}, depth 8, colour type 6")
            bad += 1
    extra = sorted(f for f in os.listdir(folder)
                   if f.endswith(".png") and f[:-4] not in expected)
    for f in extra:
        print(f"unexpected file: {f}")
        bad += 1
    if not bad:
        # the liquid must show through the jar: only faint sheen and marks
        for face in FACES:
            mean, peak = jar_alpha(folder, face)
            print(f"blender_{face}.png jar: mean alpha {mean:.3f}, "
                  f"largest {peak:.3f}")
            if mean > 0.03 or peak > 0.4:
                print(f"blender_{face}.png: the jar is not see-through")
                bad += 1
    if bad:
        print(f"artwork check: {bad} problem(s)")
        return 1
    print(f"artwork check: {len(expected)} images OK")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
