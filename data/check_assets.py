#!/usr/bin/env python3
"""Reads the cursors and the mail clip back and checks their structure.

It shares no code with make_assets.py on purpose: it parses the RIFF files from scratch, decodes
every cursor frame and every RLE8 frame of the clip, and fails with a message on the first thing
that a Windows reader would reject. With a folder argument it also writes every frame there as
a PNG (cursors on a checker board, enlarged), to look at:

    python3 data/check_assets.py            # check only
    python3 data/check_assets.py /tmp/look  # check and write previews
"""
import pathlib
import struct
import sys
import zlib

HERE = pathlib.Path(__file__).resolve().parent


class Bad(Exception):
    pass


def need(cond, what):
    if not cond:
        raise Bad(what)


def chunks(data, start, end):
    """(fourcc, payload start, payload size, list type or None) of each chunk in data[start:end]."""
    out = []
    pos = start
    while pos < end:
        need(pos + 8 <= end, f"chunk header cut at {pos}")
        cid = data[pos:pos + 4]
        size = struct.unpack_from("<I", data, pos + 4)[0]
        need(pos + 8 + size <= end, f"chunk {cid!r} at {pos} runs past its parent")
        kind = data[pos + 8:pos + 12] if cid in (b"RIFF", b"LIST") else None
        out.append((cid, pos + 8, size, kind))
        pos += 8 + size + (size & 1)
    need(pos == end, "chunks do not fill their parent exactly")
    return out


def riff(data, form):
    need(data[:4] == b"RIFF" and data[8:12] == form, f"not a RIFF {form!r} file")
    size = struct.unpack_from("<I", data, 4)[0]
    need(size + 8 == len(data), f"RIFF size {size} + 8 != file size {len(data)}")
    return chunks(data, 12, len(data))


def read_cur(data):
    """A .cur file -> (hotspot, rows top down of (r, g, b, a))."""
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    need((reserved, kind, count) == (0, 2, 1), f"icon directory {reserved, kind, count}")
    w, h, colours, res, hx, hy, size, offset = struct.unpack_from("<BBBBHHII", data, 6)
    need((w, h) == (32, 32), f"cursor size {w} x {h}")
    need(offset == 22 and offset + size == len(data), "image offset or size")
    (bi_size, bw, bh, planes, bits, comp, img_size) = struct.unpack_from("<IiiHHII", data, 22)
    need(bi_size == 40 and bw == 32 and bh == 64, "BITMAPINFOHEADER size or doubled height")
    need(planes == 1 and bits == 32 and comp == 0, "not 32-bit BI_RGB")
    xor = data[62:62 + 32 * 32 * 4]
    mask = data[62 + 4096:]
    need(len(mask) == 32 * 4, f"AND mask of {len(mask)} bytes")
    need(img_size in (0, 4096 + 128), "biSizeImage")
    rows = []
    for y in range(32):
        src = 31 - y  # bottom-up
        row = []
        for x in range(32):
            b, g, r, a = xor[(src * 32 + x) * 4:(src * 32 + x) * 4 + 4]
            transparent = mask[src * 4 + x // 8] & (0x80 >> (x % 8))
            need(bool(transparent) == (a == 0), f"mask and alpha disagree at {x},{y}")
            row.append((r, g, b, a))
        rows.append(row)
    return (hx, hy), rows


def check_ani(name):
    data = (HERE / name).read_bytes()
    top = riff(data, b"ACON")
    ids = [c[0] for c in top]
    need(b"anih" in ids, "no anih")
    anih = next(c for c in top if c[0] == b"anih")
    need(anih[2] == 36, "anih is not 36 bytes")
    cb, frames, steps, w, h, bits, planes, jif, flags = struct.unpack_from("<9I", data, anih[1])
    need(cb == 36 and flags & 1, "anih cbSize or AF_ICON")
    seq_chunk = [c for c in top if c[0] == b"seq "]
    need(bool(flags & 2) == bool(seq_chunk), "AF_SEQUENCE does not match the seq chunk")
    rate = [c for c in top if c[0] == b"rate"]
    rates = list(struct.unpack_from(f"<{steps}I", data, rate[0][1])) if rate else [jif] * steps
    need(not rate or rate[0][2] == 4 * steps, "rate size")
    if seq_chunk:
        need(seq_chunk[0][2] == 4 * steps, "seq size")
        seq = list(struct.unpack_from(f"<{steps}I", data, seq_chunk[0][1]))
        need(all(0 <= s < frames for s in seq), "seq names a frame that does not exist")
    else:
        need(steps == frames, "nSteps != nFrames without seq")
        seq = list(range(frames))
    fram = [c for c in top if c[0] == b"LIST" and c[3] == b"fram"]
    need(len(fram) == 1, "LIST fram")
    icons = chunks(data, fram[0][1] + 4, fram[0][1] + fram[0][2])
    need(len(icons) == frames and all(c[0] == b"icon" for c in icons), "icon count")
    need(4 <= frames <= 8, f"{frames} frames")
    images = []
    hots = set()
    for c in icons:
        hot, rows = read_cur(data[c[1]:c[1] + c[2]])
        hots.add(hot)
        images.append(rows)
    need(len(hots) == 1, "hotspot differs between frames")
    hot = hots.pop()
    need(any(a for a in (p[3] for p in images[0][hot[1]][max(0, hot[0] - 1):hot[0] + 2])),
         "the hotspot is not on the drawing")
    order = f"seq {seq}" if seq_chunk else "frames in order"
    print(f"{name}: {len(data)} bytes, {frames} frames, {steps} steps, {order}, "
          f"rates {rates} jiffies, hotspot {hot}")
    return images


def rle8_decode(buf, w, h):
    pix = [[None] * w for _ in range(h)]
    x = y = i = 0
    while True:
        need(i + 2 <= len(buf), "RLE8 data ends without end of bitmap")
        n, v = buf[i], buf[i + 1]
        i += 2
        if n:
            need(x + n <= w and y < h, f"run past the row end at {x},{y}")
            for _ in range(n):
                pix[y][x] = v
                x += 1
        elif v == 0:
            need(x == w, f"row {y} ends at {x}")
            x, y = 0, y + 1
        elif v == 1:
            need(y == h - 1 and x == w, "end of bitmap before the last pixel")
            break
        elif v == 2:
            raise Bad("delta escape in a key frame")
        else:
            need(x + v <= w, "literal past the row end")
            for k in range(v):
                pix[y][x] = buf[i + k]
                x += 1
            i += v + (v & 1)
    need(i == len(buf), "bytes after the end of bitmap")
    need(all(p is not None for row in pix for p in row), "pixels left undefined")
    return pix[::-1]  # top down


def check_avi(name):
    data = (HERE / name).read_bytes()
    top = riff(data, b"AVI ")
    need([(c[0], c[3]) for c in top] == [(b"LIST", b"hdrl"), (b"LIST", b"movi"),
                                         (b"idx1", None)], "hdrl, movi, idx1 expected")
    hdrl = chunks(data, top[0][1] + 4, top[0][1] + top[0][2])
    need(hdrl[0][0] == b"avih" and hdrl[0][2] == 56, "avih")
    usec, _, _, flags, total, _, streams, _, w, h = struct.unpack_from("<10I", data, hdrl[0][1])
    need(flags & 0x10 and streams == 1 and (w, h) == (64, 64), "avih flags, streams or size")
    strl = [c for c in hdrl if c[3] == b"strl"]
    need(len(strl) == 1, "one strl")
    strh, strf = chunks(data, strl[0][1] + 4, strl[0][1] + strl[0][2])
    need(strh[0] == b"strh" and data[strh[1]:strh[1] + 4] == b"vids", "strh vids")
    scale, rate, start, length = struct.unpack_from("<IIII", data, strh[1] + 20)
    need(length == total, "stream length != total frames")
    need(strf[0] == b"strf", "strf")
    bi = struct.unpack_from("<IiiHHIIiiII", data, strf[1])
    need(bi[0] == 40 and bi[1:3] == (64, 64) and bi[4] == 8 and bi[5] in (0, 1), "BITMAPINFO")
    colours = bi[9] or 256
    pal_raw = data[strf[1] + 40:strf[1] + 40 + 4 * colours]
    palette = [(pal_raw[k + 2], pal_raw[k + 1], pal_raw[k]) for k in range(0, len(pal_raw), 4)]
    movi = chunks(data, top[1][1] + 4, top[1][1] + top[1][2])
    want = b"00dc" if bi[5] == 1 else b"00db"
    need(all(c[0] == want for c in movi), f"movi chunks other than {want!r}")
    need(8 <= len(movi) <= 12 and len(movi) == total, f"{len(movi)} frames")
    idx = data[top[2][1]:top[2][1] + top[2][2]]
    need(len(idx) == 16 * len(movi), "idx1 entry count")
    movi_tag = top[1][1]
    for k, c in enumerate(movi):
        cid, fl, off, size = struct.unpack_from("<4sIII", idx, 16 * k)
        need(cid == c[0] and fl & 0x10, "idx1 id or key frame flag")
        need(movi_tag + off + 8 == c[1] and size == c[2], f"idx1 entry {k} points elsewhere")
    frames = []
    for c in movi:
        raw = data[c[1]:c[1] + c[2]]
        if bi[5] == 1:
            frames.append(rle8_decode(raw, 64, 64))
        else:
            need(len(raw) == 64 * 64, "raw frame size")
            frames.append([list(raw[(63 - y) * 64:(64 - y) * 64]) for y in range(64)])
    corners = {f[y][x] for f in frames for x, y in ((0, 0), (63, 0), (0, 63), (63, 63))}
    need({palette[c] for c in corners} == {(255, 255, 255)}, "background is not white")
    fps = rate / scale
    print(f"{name}: {len(data)} bytes, {len(frames)} frames of 64 x 64, "
          f"{'RLE8' if bi[5] == 1 else 'raw'}, {fps:g} fps ({usec} us per frame)")
    return frames, palette


def png(path, rgb_rows):
    h, w = len(rgb_rows), len(rgb_rows[0])
    raw = b"".join(b"\0" + bytes(v for px in row for v in px) for row in rgb_rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(
            ">I", zlib.crc32(kind + body))

    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2,
                                                                           0, 0, 0))
                     + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def strip(images, k, bg):
    """Frames side by side, enlarged k times, laid on bg(x, y) -> rgb."""
    h, w = len(images[0]), len(images[0][0])
    rows = []
    for y in range(h * k):
        row = []
        for im in images:
            for x in range(w * k):
                p = im[y // k][x // k]
                b = bg(x // k, y // k)
                if len(p) == 4:
                    a = p[3] / 255
                    p = tuple(int(b[i] * (1 - a) + p[i] * a) for i in range(3))
                row.append(p)
            row.extend([(255, 0, 255)] * 2)
        rows.append(row)
    return rows


def main():
    out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else None
    try:
        cursors = {n: check_ani(n) for n in ("Cursor.ani", "DOG.ani", "Hand.ani")}
        frames, palette = check_avi("E-mail.avi")
    except Bad as e:
        print("FAILED:", e)
        return 1
    if out:
        out.mkdir(parents=True, exist_ok=True)
        for n, ims in cursors.items():
            for name, bg in (("light", lambda x, y: (200, 200, 200) if (x // 4 + y // 4) % 2
                              else (250, 250, 250)),
                             ("dark", lambda x, y: (40, 40, 60))):
                png(out / f"{n}.{name}.png", strip(ims, 6, bg))
        rgb = [[[palette[v] for v in row] for row in f] for f in frames]
        png(out / "E-mail.avi.png", strip(rgb, 3, lambda x, y: (0, 0, 0)))
        print("previews in", out)
    print("all assets well formed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
