"""Screenshots of an X display and the few things the window tests look for
in them: the window's coloured buttons, fields and state chips, and the
cards of the picture of the paths that Export saves.

Only the palette is assumed, never positions: buttons are found as
connected areas of their exact fill colour below the header's hairline.
"""

import subprocess

ACCENT = (0x27, 0x81, 0xE9)   # primary buttons, progress bar
SURFACE = (0xF7, 0xF8, 0xF9)  # name field, secondary buttons, cards, log
LINE = (0xE6, 0xE8, 0xEB)     # the hairline under the header
CHIPS = {"OK": (0x1A, 0x7F, 0x4B), "DEGRADED": (0xB2, 0x6A, 0x00), "CRITICAL": (0xC0, 0x39, 0x2B)}
NAVY = (0x08, 0x31, 0x53)     # the Watch button, the watch screen's Stop and Close watch
ALARM = CHIPS["CRITICAL"]     # also the suspect segment of a path and its lossy hops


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

    def mask(self, color, top=0, tint=0.0):
        """One byte per pixel from row `top` on: 1 where the pixel is exactly
        this colour, else 0. With `tint`, also where it is this colour mixed
        with at most that share of white (the soft edge of a line). Done with
        translate and big-integer AND, which keeps it fast in pure Python."""
        px = bytes(self.px[top * self.w * 3:])
        n = len(px) // 3
        ones = 0
        for channel, value in enumerate(color):
            most = value + (255 - value) * tint
            table = bytes(1 if value <= i <= most else 0 for i in range(256))
            plane = int.from_bytes(px[channel::3].translate(table), "big")
            ones = plane if channel == 0 else ones & plane
        return ones.to_bytes(n, "big")

    def blobs(self, color, top=0, min_w=1, min_h=1, solid=0.0, tint=0.0):
        """Bounding boxes (x0, y0, x1, y1), exclusive ends, of the 4-connected
        areas of exactly this colour below row `top`, largest first. Labels
        runs of pixels row by row and joins overlapping runs. With `solid`,
        only areas that fill at least that share of their box (a button, not
        the thin focus ring around one)."""
        w = self.w
        mask = self.mask(color, top, tint)
        parent = []
        runs = []  # per run: (y, x0, x1)

        def find(i):
            while parent[i] != i:
                parent[i] = parent[parent[i]]
                i = parent[i]
            return i

        prev = []
        for row in range(len(mask) // w):
            line = mask[row * w:(row + 1) * w]
            cur = []
            x = line.find(1)
            while x >= 0:
                end = line.find(0, x)
                if end < 0:
                    end = w
                idx = len(runs)
                runs.append((row + top, x, end))
                parent.append(idx)
                for j in prev:
                    _, a, b = runs[j]
                    if a < end and x < b:
                        ri, rj = find(idx), find(j)
                        if ri != rj:
                            parent[ri] = rj
                cur.append(idx)
                x = line.find(1, end) if end < w else -1
            prev = cur
        comps = {}
        for i, (y, a, b) in enumerate(runs):
            r = find(i)
            area, x0, y0, x1, y1 = comps.get(r, (0, a, y, b, y + 1))
            comps[r] = (area + b - a, min(x0, a), min(y0, y), max(x1, b), max(y1, y + 1))
        boxes = [(area, (x0, y0, x1, y1)) for area, x0, y0, x1, y1 in comps.values()
                 if x1 - x0 >= min_w and y1 - y0 >= min_h
                 and area >= solid * (x1 - x0) * (y1 - y0)]
        boxes.sort(reverse=True)
        return [box for _, box in boxes]

    def count(self, color, y0, y1):
        """Pixels of exactly this colour in rows y0 to y1 (exclusive)."""
        return self.mask(color, y0)[:(y1 - y0) * self.w].count(1)

    def column_runs(self, color, x):
        """Runs (y0, y1) of this exact colour down column x, top to bottom."""
        runs, start = [], None
        for y in range(self.h + 1):
            on = y < self.h and self.at(x, y) == color
            if on and start is None:
                start = y
            elif not on and start is not None:
                runs.append((start, y))
                start = None
        return runs

    def hairline_y(self):
        """First row that is mostly the header's hairline colour."""
        mask = self.mask(LINE)
        for y in range(self.h):
            if mask.count(1, y * self.w, (y + 1) * self.w) > self.w // 2:
                return y
        return 0


def centre(box):
    return ((box[0] + box[2]) // 2, (box[1] + box[3]) // 2)


def from_ppm(ppm):
    """A Shot of a binary PPM picture: its width, height and RGB pixels."""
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
    return Shot(rw, rh, bytearray(data))


def grab(display, x, y, w, h):
    """The window's rectangle of the root window, via xwd and xwdtopnm."""
    xwd = subprocess.run(["xwd", "-root", "-silent", "-display", display],
                         capture_output=True, check=True).stdout
    root = from_ppm(subprocess.run(["xwdtopnm"], input=xwd, capture_output=True, check=True).stdout)
    x, y = max(0, x), max(0, y)
    w, h = min(w, root.w - x), min(h, root.h - y)
    rows = [root.px[((y + j) * root.w + x) * 3:((y + j) * root.w + x + w) * 3] for j in range(h)]
    return Shot(w, h, bytearray(b"".join(rows)))


def read_png(path):
    """A PNG file as a Shot (pngtopnm decodes it: the check that it is one)."""
    return from_ppm(subprocess.run(["pngtopnm", path], capture_output=True, check=True).stdout)


def picture_cards(shot):
    """The row ranges of the cards of a picture of the paths, top to bottom:
    runs of the card colour down a column just inside their left edge."""
    return [r for r in shot.column_runs(SURFACE, 30) if r[1] - r[0] > 20]


def classify(shot):
    """'start', 'progress', 'results', 'paths', 'watch', 'closing' or
    'unknown', with what was found."""
    top = shot.hairline_y() + 1
    buttons = shot.blobs(ACCENT, top, min_w=60, min_h=20, solid=0.5)
    bars = [b for b in shot.blobs(ACCENT, top, min_w=20) if b[3] - b[1] < 12]
    chips = {}
    for state, color in CHIPS.items():
        found = shot.blobs(color, top, min_w=20, min_h=14)
        if found:
            chips[state] = found
    # The state badge is the topmost chip; the cards' level chips follow.
    state = min(chips, key=lambda k: min(b[1] for b in chips[k])) if chips else None
    navy = shot.blobs(NAVY, top, min_w=60, min_h=20, solid=0.5)
    found = {"top": top, "buttons": buttons, "bars": bars, "chips": chips, "state": state, "navy": navy}
    if buttons and chips:
        return "results", found
    # The watch screen has no accent button, and a navy one (Stop, or
    # Close watch once stopped) under its charts.
    if not buttons and navy:
        return "watch", found
    # The question when the window is closed during a watch: its Stop and
    # close button in the alarm colour, nothing accent or navy.
    if not buttons and shot.blobs(ALARM, top, min_w=60, min_h=20, solid=0.5):
        return "closing", found
    # The Paths screen has no accent button, and its legend shows the
    # suspect segment as a short thick line in the alarm colour. (The focus
    # ring around its Back button has thin accent edges, like a bar.)
    if not buttons and [b for b in shot.blobs(ALARM, top, min_w=20) if b[3] - b[1] <= 10]:
        return "paths", found
    if bars and not buttons:
        return "progress", found
    if buttons and not chips:
        return "start", found
    return "unknown", found
