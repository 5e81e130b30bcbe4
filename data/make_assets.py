#!/usr/bin/env python3
"""Draws Grumbex's animated cursors, the mail clip and the help pictures.

Everything is drawn from code with a tiny anti-aliased rasteriser, using the standard library only,
so that the binary files in data/ can be rebuilt byte for byte:

    Cursor.ani   arrow pointer with a glint running along it    (cursor 3, hotspot at the tip)
    DOG.ani      running dog, the "busy" cursor                 (cursor 1, hotspot in the middle)
    Hand.ani     pointing hand that taps                        (cursor 2, hotspot at the fingertip)
    E-mail.avi   64 x 64 winged letter, RLE8, 10 frames at 10 fps; frames 1 to 4 are one wing beat
    help_src/img/*.png  pictures shown in the help pages

Run it from anywhere: `python3 data/make_assets.py`. It writes next to itself and prints the
sizes. The output depends on nothing but this file: no time stamps, no randomness.
"""
import math
import pathlib
import struct
import zlib

HERE = pathlib.Path(__file__).resolve().parent

# The program's colours.
WHITE = (0xFF, 0xFF, 0xFF)
BLUE = (0x33, 0x66, 0x99)
DARK = (0x1A, 0x33, 0x4D)
LIGHT = (0xEF, 0xE9, 0xE0)
GLOW = (0xFF, 0xF8, 0xB3)  # the side bar's hover halo


def mix(a, b, t):
    """Colour a blended towards b by t (0..1)."""
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def rnd(v):
    # Trigonometry is rounded so that last-bit differences between maths libraries cannot move
    # a sample across an edge.
    return round(v, 9)


def rot(points, angle_deg, cx=0.0, cy=0.0, dx=0.0, dy=0.0, sx=1.0, sy=1.0):
    """Scales points about (cx, cy), rotates them there by angle (degrees), then moves them."""
    a = math.radians(angle_deg)
    c, s = rnd(math.cos(a)), rnd(math.sin(a))
    out = []
    for x, y in points:
        x, y = (x - cx) * sx, (y - cy) * sy
        out.append((cx + x * c - y * s + dx, cy + x * s + y * c + dy))
    return out


# ----------------------------------------------------------------------------------------------
# Shapes: each knows its bounding box, whether a point lies inside, and how to grow by a margin
# (used for the dark outlines and the white halo of the cursors).

def _seg_dist2(px, py, ax, ay, bx, by):
    vx, vy = bx - ax, by - ay
    wx, wy = px - ax, py - ay
    ll = vx * vx + vy * vy
    t = 0.0 if ll == 0 else max(0.0, min(1.0, (wx * vx + wy * vy) / ll))
    ex, ey = wx - t * vx, wy - t * vy
    return ex * ex + ey * ey


class Poly:
    def __init__(self, points, grow=0.0):
        self.p = [(float(x), float(y)) for x, y in points]
        self.g = grow
        xs = [x for x, _ in self.p]
        ys = [y for _, y in self.p]
        self.bbox = (min(xs) - grow, min(ys) - grow, max(xs) + grow, max(ys) + grow)
        self.edges = list(zip(self.p, self.p[1:] + self.p[:1]))

    def contains(self, x, y):
        wn = 0
        for (ax, ay), (bx, by) in self.edges:
            if ay <= y:
                if by > y and (bx - ax) * (y - ay) - (x - ax) * (by - ay) > 0:
                    wn += 1
            elif by <= y and (bx - ax) * (y - ay) - (x - ax) * (by - ay) < 0:
                wn -= 1
        if wn:
            return True
        if self.g > 0:
            g2 = self.g * self.g
            for (ax, ay), (bx, by) in self.edges:
                if _seg_dist2(x, y, ax, ay, bx, by) <= g2:
                    return True
        return False

    def grown(self, r):
        return Poly(self.p, self.g + r)


class Stroke:
    """A polyline of the given width with round caps and joins."""

    def __init__(self, points, width):
        self.p = [(float(x), float(y)) for x, y in points]
        self.w = width
        h = width / 2
        xs = [x for x, _ in self.p]
        ys = [y for _, y in self.p]
        self.bbox = (min(xs) - h, min(ys) - h, max(xs) + h, max(ys) + h)
        self.segs = list(zip(self.p, self.p[1:])) if len(self.p) > 1 else [(self.p[0], self.p[0])]

    def contains(self, x, y):
        h2 = (self.w / 2) ** 2
        for (ax, ay), (bx, by) in self.segs:
            if _seg_dist2(x, y, ax, ay, bx, by) <= h2:
                return True
        return False

    def grown(self, r):
        return Stroke(self.p, self.w + 2 * r)


class Ellipse:
    def __init__(self, cx, cy, rx, ry=None, angle=0.0):
        self.cx, self.cy, self.rx = cx, cy, rx
        self.ry = rx if ry is None else ry
        self.angle = angle
        a = math.radians(angle)
        self.c, self.s = rnd(math.cos(a)), rnd(math.sin(a))
        m = max(self.rx, self.ry)
        self.bbox = (cx - m, cy - m, cx + m, cy + m)

    def contains(self, x, y):
        dx, dy = x - self.cx, y - self.cy
        u = (dx * self.c + dy * self.s) / self.rx
        v = (-dx * self.s + dy * self.c) / self.ry
        return u * u + v * v <= 1.0

    def grown(self, r):
        return Ellipse(self.cx, self.cy, self.rx + r, self.ry + r, self.angle)


class Union:
    def __init__(self, *shapes):
        self.shapes = shapes
        self.bbox = (min(s.bbox[0] for s in shapes), min(s.bbox[1] for s in shapes),
                     max(s.bbox[2] for s in shapes), max(s.bbox[3] for s in shapes))

    def contains(self, x, y):
        for s in self.shapes:
            b = s.bbox
            if b[0] <= x <= b[2] and b[1] <= y <= b[3] and s.contains(x, y):
                return True
        return False

    def grown(self, r):
        return Union(*(s.grown(r) for s in self.shapes))


class Clip:
    """The part of a shape that lies inside another one."""

    def __init__(self, shape, inside):
        self.shape, self.inside = shape, inside
        a, b = shape.bbox, inside.bbox
        self.bbox = (max(a[0], b[0]), max(a[1], b[1]), min(a[2], b[2]), min(a[3], b[3]))

    def contains(self, x, y):
        return self.shape.contains(x, y) and self.inside.contains(x, y)

    def grown(self, r):
        return Clip(self.shape.grown(r), self.inside.grown(r))


def rect(x0, y0, x1, y1):
    return Poly([(x0, y0), (x1, y0), (x1, y1), (x0, y1)])


# ----------------------------------------------------------------------------------------------
# The canvas: premultiplied RGBA in floats, 4 x 4 samples per pixel.

SUB = 4
OFFS = [(i + 0.5) / SUB for i in range(SUB)]


class Canvas:
    def __init__(self, w, h, background=None):
        self.w, self.h = w, h
        if background is None:
            self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(w * h)]
        else:
            self.px = [[c / 255 for c in background] + [1.0] for _ in range(w * h)]

    def fill(self, shape, paint, opacity=1.0):
        """Paints a shape with a colour, or with a function (x, y) -> colour."""
        b = shape.bbox
        x0, y0 = max(0, int(math.floor(b[0]))), max(0, int(math.floor(b[1])))
        x1, y1 = min(self.w, int(math.ceil(b[2])) + 1), min(self.h, int(math.ceil(b[3])) + 1)
        n = SUB * SUB
        for py in range(y0, y1):
            for px in range(x0, x1):
                hits = 0
                for oy in OFFS:
                    for ox in OFFS:
                        if shape.contains(px + ox, py + oy):
                            hits += 1
                if not hits:
                    continue
                a = opacity * hits / n
                col = paint(px + 0.5, py + 0.5) if callable(paint) else paint
                d = self.px[py * self.w + px]
                k = 1.0 - a
                d[0] = col[0] / 255 * a + d[0] * k
                d[1] = col[1] / 255 * a + d[1] * k
                d[2] = col[2] / 255 * a + d[2] * k
                d[3] = a + d[3] * k

    def part(self, shape, paint, outline=DARK, width=0.9):
        """A drawn part of a sprite: a dark outline of the given width, then the fill."""
        if width > 0:
            self.fill(shape.grown(width), outline)
        self.fill(shape, paint)

    def rgba8(self):
        """Rows top down of (r, g, b, a) with straight alpha, 0..255."""
        rows = []
        for y in range(self.h):
            row = []
            for x in range(self.w):
                r, g, b, a = self.px[y * self.w + x]
                A = int(round(a * 255))
                if A == 0:
                    row.append((0, 0, 0, 0))
                    continue
                row.append(tuple(min(255, int(round(c / a * 255))) for c in (r, g, b)) + (A,))
            rows.append(row)
        return rows


# ----------------------------------------------------------------------------------------------
# Windows cursor and animated cursor files.

def riff_chunk(fourcc, data):
    pad = b"\0" if len(data) % 2 else b""
    return fourcc + struct.pack("<I", len(data)) + data + pad


def riff_list(kind, fourcc, chunks):
    body = fourcc + b"".join(chunks)
    return kind + struct.pack("<I", len(body)) + body


def cur_file(rows, hot_x, hot_y):
    """One .cur file: a 32 x 32 32-bit BGRA image with its AND mask."""
    h, w = len(rows), len(rows[0])
    xor = bytearray()
    mask = bytearray()
    stride = ((w + 31) // 32) * 4
    for row in reversed(rows):  # DIB rows run bottom up
        bits = bytearray(stride)
        for x, (r, g, b, a) in enumerate(row):
            xor += bytes((b, g, r, a))
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    info = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = info + bytes(xor) + bytes(mask)
    head = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", w, h, 0, 0, hot_x, hot_y, len(image), 6 + 16)
    return head + entry + image


AF_ICON, AF_SEQUENCE = 1, 2


def ani_file(title, frames, hot, rates, seq=None):
    """An animated cursor: RIFF "ACON" with a title, header, rates, optional order and frames."""
    steps = len(seq) if seq is not None else len(frames)
    assert len(rates) == steps
    flags = AF_ICON | (AF_SEQUENCE if seq is not None else 0)
    # Width, height, bit count and planes describe the frames, although readers take them from
    # the icons themselves when AF_ICON is set.
    anih = struct.pack("<9I", 36, len(frames), steps, 32, 32, 32, 1, rates[0], flags)
    # The header comes first: some readers accept no other chunk before it.
    chunks = [
        riff_chunk(b"anih", anih),
        riff_list(b"LIST", b"INFO", [riff_chunk(b"INAM", title.encode("ascii") + b"\0"),
                                     riff_chunk(b"IART", b"Grumbex\0")]),
        riff_chunk(b"rate", struct.pack(f"<{steps}I", *rates)),
    ]
    if seq is not None:
        chunks.append(riff_chunk(b"seq ", struct.pack(f"<{steps}I", *seq)))
    chunks.append(riff_list(b"LIST", b"fram",
                            [riff_chunk(b"icon", cur_file(f, *hot)) for f in frames]))
    return riff_list(b"RIFF", b"ACON", chunks)


def sprite_halo(cv, shapes, halo=1.9):
    """The white margin around a whole sprite that keeps it readable on dark backgrounds."""
    cv.fill(Union(*shapes).grown(halo), WHITE)


# --- Cursor.ani: the arrow --------------------------------------------------------------------

ARROW = [(2.0, 2.0), (2.0, 22.0), (6.6, 17.6), (10.2, 25.4), (13.4, 24.0), (9.9, 16.3),
         (16.2, 16.3)]
ARROW_HOT = (1, 1)


def draw_arrow(glint):
    """The arrow with a light band across it at distance `glint` from the tip (None: no band)."""
    cv = Canvas(32, 32)
    body = Poly(ARROW)
    sprite_halo(cv, [body])
    ax, ay = 0.38, 0.925  # along the arrow, from the tip towards the tail

    def paint(x, y):
        t = (x - 2) * ax + (y - 2) * ay
        base = mix(BLUE, mix(BLUE, WHITE, 0.22), max(0.0, 1 - t / 26))  # lighter at the tip
        if glint is None:
            return base
        k = max(0.0, 1 - abs(t - glint) / 3.2)
        return mix(base, LIGHT, 0.85 * k)

    cv.part(body, paint, DARK, 1.0)
    # A fine light edge along the left side gives the arrow some depth.
    cv.fill(Stroke([(3.3, 5.0), (3.3, 18.5)], 0.9), mix(BLUE, WHITE, 0.55))
    return cv.rgba8()


def make_cursor_ani():
    frames = [draw_arrow(None)] + [draw_arrow(g) for g in (1.0, 6.0, 11.0, 16.0, 21.0, 26.0)]
    rates = [90, 3, 3, 3, 3, 3, 3]  # a long rest, then the glint runs along in 0.3 s
    return ani_file("Grumbex arrow", frames, ARROW_HOT, rates)


# --- DOG.ani: the running dog -----------------------------------------------------------------

DOG_HOT = (15, 15)


def draw_dog(phase):
    """One step of the gallop; phase runs from 0 to 1."""
    cv = Canvas(32, 32)
    tau = 2 * math.pi * phase
    oy = rnd(0.6 - 1.2 * abs(math.sin(tau)))  # the body rises twice per stride
    wag = rnd(30 * math.sin(tau * 2))

    body = Ellipse(13.2, 17.0 + oy, 8.0, 4.5, -5)
    head = Ellipse(22.2, 10.8 + oy, 4.3, 4.1)
    snout = Ellipse(26.0, 12.6 + oy, 2.9, 2.1, 8)
    neck = Poly([(17.5, 14.0 + oy), (20.0, 11.5 + oy), (23.2, 14.5 + oy), (20.5, 19.0 + oy)])

    def leg(hx, hy, swing, length=7.6):
        a = math.radians(swing)
        fx, fy = rnd(hx + length * math.sin(a)), rnd(hy + length * math.cos(a))
        return Union(Stroke([(hx, hy), (fx, fy)], 2.5), Ellipse(fx + 0.6, fy, 1.7, 1.3))

    front = 34 * math.sin(tau)
    back = 34 * math.sin(tau + 2.4)
    far_front = leg(18.6, 18.6 + oy, rnd(front - 14))
    far_back = leg(8.2, 18.6 + oy, rnd(back - 14))
    near_front = leg(17.6, 19.2 + oy, rnd(front + 6))
    near_back = leg(7.2, 19.2 + oy, rnd(back + 6))
    tail_root = (5.6, 15.4 + oy)
    tail = Stroke([tail_root] + rot([(3.4, 12.8 + oy), (2.6, 9.4 + oy)], wag, *tail_root), 2.2)
    ear = Poly(rot([(20.4, 7.2), (18.4, 8.6), (18.0, 12.8), (19.8, 13.4), (21.6, 9.4)],
                   rnd(-14 * math.sin(tau * 2)), 20.6, 7.6, 0, oy))

    parts = [body, head, snout, neck, far_front, far_back, near_front, near_back, tail, ear]
    sprite_halo(cv, parts)
    shade = mix(LIGHT, BLUE, 0.35)
    cv.part(far_front, shade)
    cv.part(far_back, shade)
    cv.part(tail, LIGHT)
    cv.part(body, LIGHT)
    cv.fill(Clip(Ellipse(10.8, 14.4 + oy, 4.0, 3.0, 15), body), BLUE)  # the patch on its back
    cv.part(near_back, LIGHT)
    cv.part(near_front, LIGHT)
    cv.fill(neck, LIGHT)
    cv.fill(Stroke([(18.8, 12.4 + oy), (20.4, 17.4 + oy)], 1.9), BLUE)  # collar
    cv.fill(Ellipse(20.2, 18.0 + oy, 1.0), GLOW)  # its tag
    cv.part(head, LIGHT)
    cv.part(snout, LIGHT)
    cv.fill(Ellipse(28.3, 11.9 + oy, 1.2), DARK)  # nose
    cv.fill(Stroke([(25.2, 14.0 + oy), (27.4, 14.1 + oy)], 0.6), DARK)  # mouth
    cv.fill(Ellipse(23.6, 9.7 + oy, 0.95), DARK)  # eye
    cv.fill(Ellipse(23.9, 9.4 + oy, 0.35), WHITE)
    cv.fill(Stroke([(22.4, 7.9 + oy), (24.6, 8.3 + oy)], 0.7), DARK)  # a grumpy brow
    cv.part(ear, BLUE)
    return cv.rgba8()


def make_dog_ani():
    frames = [draw_dog(i / 6) for i in range(6)]
    return ani_file("Grumbex dog", frames, DOG_HOT, [5] * 6)


# --- Hand.ani: the tapping hand ---------------------------------------------------------------

HAND_HOT = (12, 2)


def draw_hand(dip, rays):
    """The hand moved down by `dip` pixels; rays: 0 none, 1 small, 2 large tap marks."""
    cv = Canvas(32, 32)

    def mv(points):
        return [(x, y + dip) for x, y in points]

    finger = Stroke(mv([(12.0, 4.6), (12.0, 15.0)]), 5.2)
    palm = Poly(mv([(8.2, 13.8), (23.6, 14.8), (24.4, 24.6), (21.6, 27.6), (10.4, 27.6),
                    (7.0, 22.5)]))
    thumb = Stroke(mv([(8.6, 21.0), (5.8, 17.4), (5.0, 15.2)]), 4.0)
    knuckles = [Stroke(mv([(x, y), (x, y + 3.6)]), 4.2)
                for x, y in ((15.4, 14.4), (18.6, 15.2), (21.8, 16.4))]
    cuff = Poly(mv([(9.6, 26.4), (22.8, 26.4), (22.8, 31.0), (9.6, 31.0)]))
    parts = [finger, palm, thumb, cuff] + knuckles
    sprite_halo(cv, parts)
    cv.part(thumb, WHITE)
    cv.part(palm, WHITE)
    for k in reversed(knuckles):
        cv.part(k, WHITE)
    cv.part(finger, WHITE)
    cv.fill(Stroke(mv([(10.6, 9.5), (13.2, 9.5)]), 0.6), mix(DARK, WHITE, 0.45))  # a joint
    cv.fill(Stroke(mv([(12.0, 16.0), (12.0, 19.5)]), 3.0), WHITE)  # finger flows into the palm
    cv.fill(Clip(Stroke(mv([(10.0, 25.6), (23.0, 25.6)]), 3.0), palm), LIGHT)  # soft shadow
    cv.part(cuff, BLUE)
    cv.fill(Stroke(mv([(10.5, 28.6), (21.9, 28.6)]), 0.9), mix(BLUE, WHITE, 0.5))
    if rays:
        length = 2.2 if rays == 1 else 3.4
        for x0, y0, dx, dy in ((8.2, 4.2, -1, -0.55), (15.8, 4.2, 1, -0.55),
                               (7.8, 7.6, -1, 0.35), (16.2, 7.6, 1, 0.35)):
            n = math.hypot(dx, dy)
            seg = Stroke([(x0, y0), (rnd(x0 + dx / n * length), rnd(y0 + dy / n * length))], 1.1)
            cv.fill(seg.grown(0.8), WHITE)
            cv.fill(seg, BLUE)
    return cv.rgba8()


def make_hand_ani():
    frames = [draw_hand(0, 0), draw_hand(1, 0), draw_hand(2, 1), draw_hand(1, 2)]
    seq = [0, 1, 2, 3, 1, 0, 1, 2, 3]  # one tap, a short pause, a second tap
    rates = [40, 3, 4, 4, 3, 6, 3, 4, 5]
    return ani_file("Grumbex hand", frames, HAND_HOT, rates, seq)


# ----------------------------------------------------------------------------------------------
# The mail clip: 64 x 64, 8 bits per pixel, RLE8 frames in an AVI file.

def clip_palette():
    """256 colours: the program's colours and the shades between them, then greys."""
    keys = [WHITE, LIGHT, BLUE, DARK, GLOW]
    pal = list(keys)
    for i in range(len(keys)):
        for j in range(i + 1, len(keys)):
            for s in range(1, 22):
                c = tuple(int(round(v)) for v in mix(keys[i], keys[j], s / 22))
                if c not in pal:
                    pal.append(c)
    g = 0
    while len(pal) < 256:
        c = (g, g, g)
        if c not in pal:
            pal.append(c)
        g += 5
    return pal[:256]


PALETTE = clip_palette()


def quantise(rows):
    cache = {}
    out = []
    for row in rows:
        line = bytearray()
        for r, g, b, _ in row:
            key = (r, g, b)
            idx = cache.get(key)
            if idx is None:
                idx = min(range(256), key=lambda i: (PALETTE[i][0] - r) ** 2 * 3
                          + (PALETTE[i][1] - g) ** 2 * 4 + (PALETTE[i][2] - b) ** 2 * 2)
                cache[key] = idx
            line.append(idx)
        out.append(bytes(line))
    return out


def wing(shoulder, angle, mirror):
    """A feathered wing fixed at the shoulder, raised by angle degrees."""
    sx, sy = shoulder
    outline = [(0, 0), (-4, -5.5), (-11, -9.5), (-18, -10.5), (-16.2, -7.6), (-19.5, -6.6),
               (-16.6, -4.2), (-19.0, -2.6), (-15.2, -1.2), (-16.2, 1.2), (-11.0, 0.8), (-5, 3)]
    feathers = [[(-5.0, -1.5), (-14.0, -4.6)], [(-5.0, 0.6), (-13.4, -0.4)],
                [(-4.5, -3.0), (-12.0, -7.3)]]
    f = -1 if mirror else 1

    def place(pts):
        pts = [(x * f * 0.8, y * 0.8) for x, y in pts]
        return rot(pts, angle * f, 0, 0, sx, sy)

    return Poly(place(outline)), [Stroke(place(p), 0.9) for p in feathers]


def draw_letter(wing_angle, lift, lid, trail):
    """One frame of the clip.

    wing_angle: wing position in degrees (up is positive); lift: body offset upwards in pixels;
    lid: 0 closed .. 1 wide open, showing the note inside; trail: phase of the speed dashes.
    """
    cv = Canvas(64, 64, WHITE)
    top, bottom, left, right = 27.0 - lift, 46.0 - lift, 17.0, 47.0
    midx = (left + right) / 2
    # Speed dashes behind the letter.
    for i, (y, length) in enumerate(((33.0, 6.0), (38.0, 8.0), (43.0, 5.0))):
        x1 = left - 1 - ((trail + i * 2.3) % 6.0)
        cv.fill(Stroke([(x1 - length, y - lift * 0.5), (x1, y - lift * 0.5)], 1.6),
                mix(BLUE, WHITE, 0.55))
    # Wings behind the body.
    for mirror, shoulder in ((False, (left + 3.0, top + 4.0)), (True, (right - 3.0, top + 4.0))):
        shape, feathers = wing(shoulder, wing_angle, mirror)
        cv.part(shape, WHITE, BLUE, 1.1)
        for fe in feathers:
            cv.fill(fe, mix(BLUE, WHITE, 0.35))
    # The lid: its tip swings from the middle of the letter (closed) to above it (open). Open,
    # it stands behind the note that peeps out of the envelope.
    tip = top + 11.0 - 22.0 * lid
    flap = Poly([(left, top), (right, top), (midx, tip)])
    if tip < top:
        cv.part(flap, mix(LIGHT, BLUE, 0.3), DARK, 1.3)
        rise = 8.0 * lid
        note = rect(left + 5.0, top - rise, right - 5.0, top + 6.0)
        cv.part(note, WHITE, DARK, 0.9)
        for k, w in enumerate((11.0, 15.0, 8.0)):
            y = top - rise + 2.6 + k * 2.4
            if y < top - 0.8:
                cv.fill(Stroke([(left + 8.0, y), (left + 8.0 + w, y)], 1.0), BLUE)
    body = rect(left, top, right, bottom)
    cv.part(body, LIGHT, DARK, 1.3)
    # Folds of the back of the envelope.
    fold = mix(BLUE, LIGHT, 0.35)
    cv.fill(Stroke([(left + 0.8, bottom - 0.8), (midx - 3.0, top + 10.0)], 1.0), fold)
    cv.fill(Stroke([(right - 0.8, bottom - 0.8), (midx + 3.0, top + 10.0)], 1.0), fold)
    if tip >= top:
        cv.part(flap, LIGHT, DARK, 1.3)
    if lid == 0:
        # The seal, cheekily marked "!".
        cv.part(Ellipse(midx, tip - 1.5, 3.6), BLUE, DARK, 0.8)
        cv.fill(Stroke([(midx, tip - 3.6), (midx, tip - 1.4)], 1.1), WHITE)
        cv.fill(Ellipse(midx, tip + 0.3, 0.6), WHITE)
    return quantise(cv.rgba8())


# Frames 1 to 4 are one wing beat that loops on its own; 5 to 10 add a chatter of the lid.
CLIP = [
    (34, 0.0, 0.0, 0.0), (6, 1.0, 0.0, 1.5), (-26, 2.0, 0.0, 3.0), (6, 1.0, 0.0, 4.5),
    (34, 0.0, 0.35, 0.0), (6, 1.0, 0.75, 1.5), (-26, 2.0, 1.0, 3.0), (6, 1.0, 1.0, 4.5),
    (34, 0.0, 0.6, 0.0), (6, 1.0, 0.25, 1.5),
]


def rle8(rows):
    """RLE8 compression of an 8-bit DIB whose rows are given top down."""
    out = bytearray()
    for row in reversed(rows):
        i, n = 0, len(row)
        while i < n:
            run = 1
            while i + run < n and run < 255 and row[i + run] == row[i]:
                run += 1
            if run >= 3 or n - i < 3:
                out += bytes((run, row[i]))
                i += run
                continue
            # Literal stretch up to the next run of three or more equal bytes.
            j = i
            while j < n and j - i < 255:
                if j + 2 < n and row[j] == row[j + 1] == row[j + 2]:
                    break
                j += 1
            if j - i < 3:
                for k in range(i, j):
                    out += bytes((1, row[k]))
            else:
                out += bytes((0, j - i)) + row[i:j]
                if (j - i) % 2:
                    out += b"\0"
            i = j
        out += b"\0\0"  # end of line
    out[-2:] = b"\0\1"  # the last end of line becomes the end of the bitmap
    return bytes(out)


def make_avi(frames, fps=10):
    w, h = len(frames[0][0]), len(frames[0])
    data = [rle8(f) for f in frames]
    biggest = max(len(d) for d in data)
    usec = 1000000 // fps
    avih = struct.pack("<14I", usec, biggest * fps, 0, 0x10, len(frames), 0, 1, biggest + 8,
                       w, h, 0, 0, 0, 0)
    strh = (b"vids" + b"mrle" + struct.pack("<IHHIIIIIIiI", 0, 0, 0, 0, 1, fps, 0, len(frames),
                                              biggest + 8, -1, 0)
            + struct.pack("<4h", 0, 0, w, h))
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in PALETTE)
    strf = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 1, biggest, 0, 0, 256, 0) + palette
    hdrl = riff_list(b"LIST", b"hdrl", [
        riff_chunk(b"avih", avih),
        riff_list(b"LIST", b"strl", [riff_chunk(b"strh", strh), riff_chunk(b"strf", strf)]),
    ])
    chunks = [riff_chunk(b"00dc", d) for d in data]
    movi = riff_list(b"LIST", b"movi", chunks)
    index = bytearray()
    offset = 4  # offsets count from the "movi" tag
    for d, c in zip(data, chunks):
        index += b"00dc" + struct.pack("<III", 0x10, offset, len(d))
        offset += len(c)
    return riff_list(b"RIFF", b"AVI ", [hdrl, movi, riff_chunk(b"idx1", bytes(index))])


# ----------------------------------------------------------------------------------------------
# Pictures for the help: palette PNGs with stored (uncompressed) deflate blocks, so that the
# bytes do not depend on the zlib in use; the help file compresses them anyway.

def png_bytes(rows, palette):
    h, w = len(rows), len(rows[0])
    raw = b"".join(b"\0" + bytes(r) for r in rows)
    blocks = bytearray(b"\x78\x01")
    for i in range(0, len(raw), 65535):
        part = raw[i:i + 65535]
        last = 1 if i + 65535 >= len(raw) else 0
        blocks += bytes((last,)) + struct.pack("<HH", len(part), len(part) ^ 0xFFFF) + part
    blocks += struct.pack(">I", zlib.adler32(raw))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(
            ">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 3, 0, 0, 0))
            + chunk(b"PLTE", b"".join(bytes(c) for c in palette))
            + chunk(b"IDAT", bytes(blocks))
            + chunk(b"IEND", b""))


def scaled(rows, k):
    return [bytes(b for b in row for _ in range(k)) for row in rows for _ in range(k)]


def on_white(rgba_rows):
    """A cursor frame laid on white and reduced to the clip's palette."""
    flat = []
    for row in rgba_rows:
        line = []
        for r, g, b, a in row:
            t = a / 255
            line.append(tuple(int(round(255 + (c - 255) * t)) for c in (r, g, b)) + (255,))
        flat.append(line)
    return quantise(flat)


# ----------------------------------------------------------------------------------------------

def write(name, data):
    path = HERE / name
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)
    print(f"{name}: {len(data)} bytes")


def main():
    write("Cursor.ani", make_cursor_ani())
    write("DOG.ani", make_dog_ani())
    write("Hand.ani", make_hand_ani())
    frames = [draw_letter(*f) for f in CLIP]
    write("E-mail.avi", make_avi(frames))
    write("help_src/img/letter.png", png_bytes(scaled(frames[0], 2), PALETTE))
    write("help_src/img/dog.png", png_bytes(scaled(on_white(draw_dog(1 / 6)), 3), PALETTE))


if __name__ == "__main__":
    main()
