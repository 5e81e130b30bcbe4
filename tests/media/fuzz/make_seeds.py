#!/usr/bin/env python3
"""Writes the seed files of the fuzz corpus: small animated cursors, cursors, icons and clips
that reach every kind of picture and frame the readers know. The fuzzers grow the corpus from
them; the grown corpus is minimised and kept in ../corpus/{ani,avi}/.

    python3 tests/media/fuzz/make_seeds.py OUT_DIR    # writes OUT_DIR/ani/* and OUT_DIR/avi/*
"""
import pathlib
import struct
import sys
import zlib

DATA = pathlib.Path(__file__).resolve().parents[3] / "data"


def chunk(cid, payload):
    return cid + struct.pack("<I", len(payload)) + payload + (b"\0" if len(payload) % 2 else b"")


def lst(kind, ltype, chunks):
    body = ltype + b"".join(chunks)
    return kind + struct.pack("<I", len(body)) + body


def pixels(w, h, colours):
    return [[colours[(x + 2 * y) % len(colours)] for x in range(w)] for y in range(h)]


def dib(rows, depth):
    """A DIB of an icon: header of doubled height, palette, bottom-up colour rows, AND mask."""
    h, w = len(rows), len(rows[0])
    palette = []
    if depth <= 8:
        for row in rows:
            for c in row:
                if c[3] and c[:3] not in palette:
                    palette.append(c[:3])
    out = struct.pack("<IiiHHIIiiII", 40, w, 2 * h, 1, depth, 0, 0, 0, 0, len(palette), 0)
    out += b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    stride = (w * depth + 31) // 32 * 4
    for row in reversed(rows):
        line = bytearray(stride)
        for x, (r, g, b, a) in enumerate(row):
            if depth <= 8:
                index = palette.index((r, g, b)) if a else 0
                bit = x * depth
                line[bit // 8] |= index << (8 - depth - bit % 8)
            elif depth == 24:
                line[3 * x:3 * x + 3] = bytes((b, g, r))
            else:
                line[4 * x:4 * x + 4] = bytes((b, g, r, a))
        out += line
    mstride = (w + 31) // 32 * 4
    for row in reversed(rows):
        line = bytearray(mstride)
        for x, c in enumerate(row):
            if c[3] == 0:
                line[x // 8] |= 0x80 >> (x % 8)
        out += line
    return out


def png(rows):
    h, w = len(rows), len(rows[0])
    raw = b"".join(b"\0" + b"".join(bytes(c) for c in row) for row in rows)

    def pchunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + pchunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
            + pchunk(b"IDAT", zlib.compress(raw, 9)) + pchunk(b"IEND", b""))


def icon_file(pictures, cursor=True):
    """pictures: (bytes, width, height, hotspot)."""
    out = struct.pack("<HHH", 0, 2 if cursor else 1, len(pictures))
    offset = 6 + 16 * len(pictures)
    for data, w, h, (hx, hy) in pictures:
        fields = (hx, hy) if cursor else (1, 32)
        out += struct.pack("<BBBBHHII", w & 0xFF, h & 0xFF, 0, 0, fields[0], fields[1], len(data), offset)
        offset += len(data)
    return out + b"".join(p[0] for p in pictures)


def ani(frames, rates=None, seq=None, default_rate=6):
    steps = len(seq) if seq else (len(rates) if rates else len(frames))
    flags = 1 | (2 if seq else 0)
    chunks = [chunk(b"anih", struct.pack("<9I", 36, len(frames), steps, 8, 8, 32, 1, default_rate, flags))]
    if rates:
        chunks.append(chunk(b"rate", struct.pack(f"<{len(rates)}I", *rates)))
    if seq:
        chunks.append(chunk(b"seq ", struct.pack(f"<{len(seq)}I", *seq)))
    chunks.append(lst(b"LIST", b"fram", [chunk(b"icon", f) for f in frames]))
    return lst(b"RIFF", b"ACON", chunks)


RED, GREEN, BLUE, CLEAR = (255, 0, 0, 255), (0, 255, 0, 255), (0, 0, 255, 255), (0, 0, 0, 0)


def ani_seeds():
    a = pixels(8, 8, [RED, GREEN, CLEAR])
    b = pixels(8, 8, [BLUE, CLEAR, RED, GREEN])
    cur = lambda rows, depth, hot=(2, 3): icon_file([(dib(rows, depth), 8, 8, hot)])
    seeds = {
        "seq-rate-32bit.ani": ani([cur(a, 32), cur(b, 32)], rates=[3, 4, 5], seq=[0, 1, 0]),
        "plain-4bit.ani": ani([cur(a, 4)]),
        "rates-8bit-24bit.ani": ani([cur(a, 8), cur(b, 24)], rates=[1, 60]),
        "png-frame.ani": ani([icon_file([(png(a), 8, 8, (1, 1))])]),
        "one.cur": cur(b, 24, (7, 7)),
        "two-sizes.ico": icon_file([(dib(pixels(16, 16, [RED, BLUE]), 8), 16, 16, (0, 0)),
                                    (dib(pixels(8, 8, [RED, CLEAR]), 1), 8, 8, (0, 0))], cursor=False),
    }
    # One frame of a shipped cursor, at its real size and depth.
    dog = (DATA / "DOG.ani").read_bytes()
    at = dog.index(b"icon")
    size = struct.unpack_from("<I", dog, at + 4)[0]
    seeds["dog-frame.ani"] = ani([dog[at + 8:at + 8 + size]], default_rate=5)
    return seeds


def avi(width, height, depth, compression, palette, frames, audio_first=False, records=False,
        scale=1, rate=10):
    avih = struct.pack("<14I", 100000, 0, 0, 0x10, len(frames), 0, 2 if audio_first else 1, 0,
                       width, abs(height), 0, 0, 0, 0)
    strh = b"vids" + b"\0" * 4 + struct.pack("<IHHIIIIIIiI", 0, 0, 0, 0, scale, rate, 0, len(frames), 0, -1, 0) \
        + struct.pack("<4h", 0, 0, width, abs(height))
    strf = struct.pack("<IiiHHIIiiII", 40, width, height, 1, depth, compression, 0, 0, 0, len(palette), 0)
    strf += b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    headers = [chunk(b"avih", avih)]
    if audio_first:
        headers.append(lst(b"LIST", b"strl", [chunk(b"strh", b"auds" + b"\0" * 52), chunk(b"strf", b"\0" * 18)]))
    headers.append(lst(b"LIST", b"strl", [chunk(b"strh", strh), chunk(b"strf", strf)]))
    body = [chunk(cid, data) for cid, data in frames]
    movi = lst(b"LIST", b"movi", [lst(b"LIST", b"rec ", body)] if records else body)
    return lst(b"RIFF", b"AVI ", [lst(b"LIST", b"hdrl", headers), movi])


def avi_seeds():
    pal = [(0, 0, 0), (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)]
    rle_full = bytes([0, 4, 0, 1, 0, 1, 0, 0, 3, 4, 1, 1, 0, 0, 0, 3, 1, 2, 3, 0, 1, 4, 0, 1])
    rle_delta = bytes([0, 2, 1, 1, 2, 0, 0, 1])
    raw8 = bytes([0, 1, 0, 1, 4, 4, 4, 1, 1, 2, 3, 4])
    raw24 = b"".join(bytes((c[2], c[1], c[0])) for c in (pal[i] for i in raw8))
    seeds = {
        "rle-delta-repeat.avi": avi(4, 3, 8, 1, pal, [(b"00dc", rle_full), (b"00dc", rle_delta), (b"00dc", b"")]),
        "raw8-topdown.avi": avi(4, -3, 8, 0, pal, [(b"00db", raw8)]),
        "raw24.avi": avi(4, 3, 24, 0, [], [(b"00db", raw24)], scale=1001, rate=30000),
        "two-streams-records-palette.avi": avi(4, 3, 8, 1, pal, [(b"00wb", b"sound"), (b"01dc", rle_full),
                                                                   (b"01pc", bytes([4, 1, 0, 0, 255, 255, 0, 0])),
                                                                   (b"01dc", b"")],
                                                audio_first=True, records=True),
    }
    # The shipped clip cut down to its first two frames.
    clip = (DATA / "E-mail.avi").read_bytes()
    movi = clip.index(b"movi")
    hdrl_end = movi - 8
    pos, frames = movi + 4, []
    for _ in range(2):
        size = struct.unpack_from("<I", clip, pos + 4)[0]
        frames.append(clip[pos:pos + 8 + size + (size & 1)])
        pos += 8 + size + (size & 1)
    movi_list = lst(b"LIST", b"movi", frames)
    body = b"AVI " + clip[12:hdrl_end] + movi_list
    seeds["mail-two-frames.avi"] = b"RIFF" + struct.pack("<I", len(body)) + body
    return seeds


def main():
    out = pathlib.Path(sys.argv[1])
    for kind, seeds in (("ani", ani_seeds()), ("avi", avi_seeds())):
        folder = out / kind
        folder.mkdir(parents=True, exist_ok=True)
        for name, data in seeds.items():
            (folder / name).write_bytes(data)
            print(f"{kind}/{name}: {len(data)} bytes")


if __name__ == "__main__":
    main()
