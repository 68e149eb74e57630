"""Screenshots of an X display and the few things the window tests look for
in them: the window's coloured buttons, fields and state chips.

Only the palette is assumed, never positions: buttons are found as
connected areas of their exact fill colour below the header's hairline.
"""

import subprocess

ACCENT = (0x27, 0x81, 0xE9)   # primary buttons, progress bar
SURFACE = (0xF7, 0xF8, 0xF9)  # name field, secondary buttons, cards, log
LINE = (0xE6, 0xE8, 0xEB)     # the hairline under the header
CHIPS = {"OK": (0x1A, 0x7F, 0x4B), "DEGRADED": (0xB2, 0x6A, 0x00), "CRITICAL": (0xC0, 0x39, 0x2B)}


class Shot:
    """An RGB picture of one window: width, height and packed pixels."""

    def __init__(self, width, height, pixels):
        self.w, self.h, self.px = width, height, pixels

    def at(self, x, y):
        i = (y * self.w + x) * 3
        return (self.px[i], self.px[i + 1], self.px[i + 2])

    def save_png(self, path):
        header = b"P6\n%d %d\n255\n" % (self.w, self.h)
        with open(path, "wb") as out:
            subprocess.run(["pnmtopng"], input=header + bytes(self.px), stdout=out,
                           stderr=subprocess.DEVNULL, check=True)

    def hairline_y(self):
        """First row that is mostly the header's hairline colour."""
        for y in range(self.h):
            row = self.px[y * self.w * 3:(y + 1) * self.w * 3]
            count = sum(1 for x in range(0, self.w * 3, 3) if tuple(row[x:x + 3]) == LINE)
            if count > self.w // 2:
                return y
        return 0

    def blobs(self, color, top=0, min_w=1, min_h=1):
        """Bounding boxes (x0, y0, x1, y1), exclusive ends, of the 4-connected
        areas of exactly this colour below row `top`, largest first."""
        w, h = self.w, self.h
        r, g, b = color
        px = self.px
        mask = bytearray(w * h)
        for y in range(top, h):
            base = y * w
            for x in range(w):
                i = (base + x) * 3
                if px[i] == r and px[i + 1] == g and px[i + 2] == b:
                    mask[base + x] = 1
        boxes = []
        for start in range(top * w, w * h):
            if mask[start] != 1:
                continue
            mask[start] = 2
            stack = [start]
            x0 = x1 = start % w
            y0 = y1 = start // w
            area = 0
            while stack:
                p = stack.pop()
                area += 1
                x, y = p % w, p // w
                x0, x1, y0, y1 = min(x0, x), max(x1, x), min(y0, y), max(y1, y)
                for q in ((p - 1) if x > 0 else -1, (p + 1) if x < w - 1 else -1,
                          p - w, p + w):
                    if 0 <= q < w * h and mask[q] == 1:
                        mask[q] = 2
                        stack.append(q)
            box = (x0, y0, x1 + 1, y1 + 1)
            if box[2] - box[0] >= min_w and box[3] - box[1] >= min_h:
                boxes.append((area, box))
        boxes.sort(reverse=True)
        return [box for _, box in boxes]


def centre(box):
    return ((box[0] + box[2]) // 2, (box[1] + box[3]) // 2)


def grab(display, x, y, w, h):
    """The window's rectangle of the root window, via xwd and xwdtopnm."""
    xwd = subprocess.run(["xwd", "-root", "-silent", "-display", display],
                         capture_output=True, check=True).stdout
    ppm = subprocess.run(["xwdtopnm"], input=xwd, capture_output=True, check=True).stdout
    # P6 header: magic, width, height, maxval, each separated by whitespace
    fields, pos = [], 0
    while len(fields) < 4:
        while ppm[pos:pos + 1].isspace():
            pos += 1
        if ppm[pos:pos + 1] == b"#":
            pos = ppm.index(b"\n", pos) + 1
            continue
        end = pos
        while not ppm[end:end + 1].isspace():
            end += 1
        fields.append(ppm[pos:end])
        pos = end
    pos += 1
    if fields[0] != b"P6" or fields[3] not in (b"255", b"65535"):
        raise RuntimeError("unexpected screenshot format %r" % fields)
    rw, rh = int(fields[1]), int(fields[2])
    if fields[3] == b"255":
        data = ppm[pos:pos + rw * rh * 3]
    else:  # 16 bits per sample, big-endian: the high byte is the 8-bit value
        data = ppm[pos:pos + rw * rh * 6][0::2]
    x, y = max(0, x), max(0, y)
    w, h = min(w, rw - x), min(h, rh - y)
    rows = [data[((y + j) * rw + x) * 3:((y + j) * rw + x + w) * 3] for j in range(h)]
    return Shot(w, h, bytearray(b"".join(rows)))


def classify(shot):
    """'start', 'progress', 'results' or 'unknown', with what was found."""
    top = shot.hairline_y() + 1
    buttons = shot.blobs(ACCENT, top, min_w=60, min_h=20)
    bars = [b for b in shot.blobs(ACCENT, top, min_w=20) if b[3] - b[1] < 12]
    chips = {}
    for state, color in CHIPS.items():
        found = shot.blobs(color, top, min_w=20, min_h=14)
        if found:
            chips[state] = found
    found = {"top": top, "buttons": buttons, "bars": bars, "chips": chips}
    if buttons and chips:
        return "results", found
    if bars and not buttons:
        return "progress", found
    if buttons and not chips:
        return "start", found
    return "unknown", found
