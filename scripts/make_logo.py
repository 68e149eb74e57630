#!/usr/bin/env python3
"""Draws the DORVANTEX logo into assets/logo.png (720 x 254, 8-bit RGB).

Standard library only: the letters are built from geometric strokes
(rectangles, slanted quads, elliptic arcs), filled scanline by scanline at
4x4 supersampling, then averaged down for smooth edges, and written as a PNG
with zlib. Run it again after changing the drawing:

    python3 scripts/make_logo.py [output.png]
"""

import math
import os
import struct
import sys
import zlib

WIDTH, HEIGHT = 720, 254
SS = 4  # supersampling factor per axis
SW, SH = WIDTH * SS, HEIGHT * SS

WHITE = (255, 255, 255)
NAVY = (0x08, 0x31, 0x53)
ACCENT = (0x27, 0x81, 0xE9)


class Layer:
    """A coverage mask at supersampled resolution, painted in one colour."""

    def __init__(self, color):
        self.color = color
        self.mask = bytearray(SW * SH)

    def fill(self, contours):
        """Fills the shape bounded by contours (lists of (x, y) in output
        pixels) with the even-odd rule, so an inner contour makes a hole."""
        edges = []
        for pts in contours:
            n = len(pts)
            for i in range(n):
                x0, y0 = pts[i]
                x1, y1 = pts[(i + 1) % n]
                x0, y0, x1, y1 = x0 * SS, y0 * SS, x1 * SS, y1 * SS
                if y0 == y1:
                    continue
                edges.append((x0, y0, x1, y1))
        if not edges:
            return
        ymin = max(0, int(math.floor(min(min(e[1], e[3]) for e in edges))))
        ymax = min(SH - 1, int(math.ceil(max(max(e[1], e[3]) for e in edges))))
        for row in range(ymin, ymax + 1):
            yc = row + 0.5  # sample at the subpixel centre
            xs = []
            for x0, y0, x1, y1 in edges:
                if (y0 <= yc < y1) or (y1 <= yc < y0):
                    xs.append(x0 + (yc - y0) * (x1 - x0) / (y1 - y0))
            xs.sort()
            base = row * SW
            for i in range(0, len(xs) - 1, 2):
                a = max(0, int(math.ceil(xs[i] - 0.5)))
                b = min(SW, int(math.ceil(xs[i + 1] - 0.5)))
                if b > a:
                    self.mask[base + a:base + b] = b"\x01" * (b - a)

    def coverage_rows(self):
        """Yields, per output row, the coverage 0..SS*SS of every pixel."""
        for y in range(HEIGHT):
            sums = [0] * WIDTH
            for sub in range(SS):
                start = (y * SS + sub) * SW
                row = self.mask[start:start + SW]
                for k in range(SS):
                    part = row[k::SS]
                    sums = [s + v for s, v in zip(sums, part)]
            yield sums


# --- shapes, in output pixels, y downwards ---------------------------------

def rect(x, y, w, h):
    return [(x, y), (x + w, y), (x + w, y + h), (x, y + h)]


def ellipse(cx, cy, rx, ry, steps=96):
    return [(cx + rx * math.cos(2 * math.pi * i / steps),
             cy + ry * math.sin(2 * math.pi * i / steps)) for i in range(steps)]


def arc(cx, cy, rx, ry, a0, a1, steps=48):
    return [(cx + rx * math.cos(math.radians(a0 + (a1 - a0) * i / steps)),
             cy + ry * math.sin(math.radians(a0 + (a1 - a0) * i / steps)))
            for i in range(steps + 1)]


def segment(x0, y0, x1, y1, width):
    """A straight stroke of the given width between two points."""
    dx, dy = x1 - x0, y1 - y0
    length = math.hypot(dx, dy)
    nx, ny = -dy / length * width / 2, dx / length * width / 2
    return [(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)]


def bowl(x, y, w, h, s):
    """A D-shaped bowl: straight left side, round right side, stroke s."""
    r = h / 2
    outer = [(x, y)] + arc(x + w - r, y + r, r, r, -90, 90) + [(x, y + h)]
    ir = r - s
    inner = [(x + s, y + s)] + arc(x + w - r, y + r, ir, ir, -90, 90) + [(x + s, y + h - s)]
    return [outer, inner]


# --- the letters: each returns (list of shapes, advance width) -------------

CAP = 74.0     # cap height
STROKE = 13.0  # stem width
DIAG = 15.0    # horizontal width of slanted strokes (reads as the same weight)


def letter_D(x, y):
    w = 62
    return [rect(x, y, STROKE, CAP)] + [bowl(x, y, w, CAP, STROKE)], w


def letter_O(x, y):
    w = 74
    return [[ellipse(x + w / 2, y + CAP / 2, w / 2, CAP / 2),
             ellipse(x + w / 2, y + CAP / 2, w / 2 - STROKE, CAP / 2 - STROKE)]], w


def letter_R(x, y):
    w = 58
    bh = CAP * 0.56
    leg_top = x + 26
    return [rect(x, y, STROKE, CAP),
            bowl(x, y, w - 4, bh, STROKE),
            [(leg_top, y + bh - STROKE), (leg_top + DIAG, y + bh - STROKE),
             (x + w, y + CAP), (x + w - DIAG, y + CAP)]], w


def letter_V(x, y):
    w = 66
    m = x + w / 2
    return [[(x, y), (x + DIAG, y), (m, y + CAP - 17), (x + w - DIAG, y), (x + w, y),
             (m + DIAG / 2 + 1, y + CAP), (m - DIAG / 2 - 1, y + CAP)]], w


def letter_A(x, y):
    w = 68
    m = x + w / 2
    return [[(m - DIAG / 2 - 1, y), (m + DIAG / 2 + 1, y), (x + w, y + CAP),
             (x + w - DIAG, y + CAP), (m, y + 17), (x + DIAG, y + CAP), (x, y + CAP)],
            rect(x + 16, y + CAP * 0.62, w - 32, STROKE - 2)], w


def letter_N(x, y):
    w = 60
    return [rect(x, y, STROKE, CAP), rect(x + w - STROKE, y, STROKE, CAP),
            [(x, y), (x + DIAG + 2, y), (x + w, y + CAP), (x + w - DIAG - 2, y + CAP)]], w


def letter_T(x, y):
    w = 58
    return [rect(x, y, w, STROKE), rect(x + (w - STROKE) / 2, y, STROKE, CAP)], w


def letter_E(x, y):
    w = 50
    return [rect(x, y, STROKE, CAP), rect(x, y, w, STROKE),
            rect(x, y + (CAP - STROKE + 1) / 2, w - 6, STROKE - 1),
            rect(x, y + CAP - STROKE, w, STROKE)], w


def letter_X(x, y):
    w = 64
    return [[(x, y), (x + DIAG + 1, y), (x + w, y + CAP), (x + w - DIAG - 1, y + CAP)],
            [(x + w - DIAG - 1, y), (x + w, y), (x + DIAG + 1, y + CAP), (x, y + CAP)]], w


LETTERS = {"D": letter_D, "O": letter_O, "R": letter_R, "V": letter_V, "A": letter_A,
           "N": letter_N, "T": letter_T, "E": letter_E, "X": letter_X}
TRACKING = 9


def wordmark_width(word):
    return sum(LETTERS[c](0, 0)[1] for c in word) + TRACKING * (len(word) - 1)


def draw_word(layer, word, left, top, scale):
    """Draws the word at its nominal size scaled by scale, top-left at (left, top)."""
    x = 0.0
    for c in word:
        shapes, w = LETTERS[c](x, 0.0)
        for s in shapes:
            contours = s if isinstance(s[0], list) else [s]
            layer.fill([[(left + px * scale, top + py * scale) for px, py in pts]
                        for pts in contours])
        x += w + TRACKING


def draw_emblem(accent, white, cx, cy, r):
    """A round badge with a route of three hops climbing to a target."""
    accent.fill([ellipse(cx, cy, r, r, 160)])
    nodes = [(cx - r * 0.52, cy + r * 0.30), (cx - r * 0.05, cy - r * 0.12),
             (cx + r * 0.18, cy + r * 0.28), (cx + r * 0.55, cy - r * 0.36)]
    for (x0, y0), (x1, y1) in zip(nodes, nodes[1:]):
        white.fill([segment(x0, y0, x1, y1, r * 0.09)])
    for i, (x, y) in enumerate(nodes):
        rr = r * (0.15 if i == len(nodes) - 1 else 0.11)
        white.fill([ellipse(x, y, rr, rr, 64)])
    # the destination node is a ring, the hops are dots
    x, y = nodes[-1]
    accent_dot = r * 0.06
    return (x, y, accent_dot)


def render():
    navy = Layer(NAVY)
    accent = Layer(ACCENT)
    white = Layer(WHITE)
    accent_top = Layer(ACCENT)

    margin = 30
    r = 62
    cx, cy = margin + r, HEIGHT / 2
    dx, dy, dr = draw_emblem(accent, white, cx, cy, r)
    accent_top.fill([ellipse(dx, dy, dr, dr, 48)])

    word = "DORVANTEX"
    left = cx + r + 30
    scale = (WIDTH - margin - left) / wordmark_width(word)
    cap = CAP * scale
    rule_gap, rule_h = 16, 5
    top = (HEIGHT - (cap + rule_gap + rule_h)) / 2
    draw_word(navy, word, left, top, scale)
    # an accent rule under the wordmark, as long as the word
    accent.fill([rect(left, top + cap + rule_gap, WIDTH - margin - left, rule_h)])
    return [accent, white, accent_top, navy]


def composite(layers):
    full = SS * SS
    rows = [layer.coverage_rows() for layer in layers]
    out = bytearray()
    for _ in range(HEIGHT):
        r = [WHITE[0]] * WIDTH
        g = [WHITE[1]] * WIDTH
        b = [WHITE[2]] * WIDTH
        for layer, it in zip(layers, rows):
            cov = next(it)
            lr, lg, lb = layer.color
            for i, c in enumerate(cov):
                if c:
                    a = c / full
                    r[i] = r[i] + (lr - r[i]) * a
                    g[i] = g[i] + (lg - g[i]) * a
                    b[i] = b[i] + (lb - b[i]) * a
        out.append(0)  # filter: none
        for i in range(WIDTH):
            out += bytes((int(r[i] + 0.5), int(g[i] + 0.5), int(b[i] + 0.5)))
    return bytes(out)


def png(raw):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    ihdr = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0)  # 8-bit RGB
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "assets", "logo.png")
    data = png(composite(render()))
    with open(target, "wb") as f:
        f.write(data)
    print(f"{target}: {WIDTH}x{HEIGHT}, {len(data)} bytes")


if __name__ == "__main__":
    main()
