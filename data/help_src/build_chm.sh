#!/bin/sh
# Builds ../Help/Grumbex.chm, the help file, from the HTML Help project in this folder.
#
# Needs chmcmd (Debian package fp-utils), iconv and python3. The sources are kept in UTF-8; the
# help viewer expects windows-1251 (the pages say so in their meta tag), so they are converted
# into a scratch folder and compiled there.
#
# Reproducible output: chmcmd stamps the build time into two places, the ITSF header (bytes
# 16..19) and entry 10 of the internal file #SYSTEM. Both lie in the uncompressed part of the
# file, and the script sets them to zero after compiling, so two builds give the same bytes.
# (No keyword index is built: chmcmd writes bytes that differ from run to run into its
# $WWKeywordLinks/Map; the table of contents covers the few pages.)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out="$here/../Help/Grumbex.chm"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

for f in "$here"/*.htm "$here"/Grumbex.hhc "$here"/Grumbex.hhp; do
    iconv -f UTF-8 -t CP1251 "$f" > "$stage/$(basename "$f")"
done
mkdir "$stage/img"
cp "$here"/img/*.png "$stage/img/"

(cd "$stage" && chmcmd --verbosity 0 Grumbex.hhp >"$stage/chmcmd.log" 2>&1) || {
    cat "$stage/chmcmd.log" >&2
    exit 1
}

python3 - "$stage/Grumbex.chm" <<'PY'
import struct, sys

path = sys.argv[1]
data = bytearray(open(path, "rb").read())
assert data[:4] == b"ITSF", "not a CHM file"
data[16:20] = b"\0\0\0\0"  # ITSF time stamp


def encint(buf, pos):
    value = 0
    while True:
        b = buf[pos]
        pos += 1
        value = (value << 7) | (b & 0x7F)
        if b < 0x80:
            return value, pos


dir_offset = struct.unpack_from("<Q", data, 0x48)[0]
content0 = struct.unpack_from("<Q", data, 0x58)[0]
assert data[dir_offset:dir_offset + 4] == b"ITSP", "no directory"
chunk_size = struct.unpack_from("<I", data, dir_offset + 0x10)[0]
chunks = struct.unpack_from("<I", data, dir_offset + 0x2C)[0]
system = None
for c in range(chunks):
    base = dir_offset + 0x54 + c * chunk_size
    if data[base:base + 4] != b"PMGL":
        continue
    end = base + chunk_size - struct.unpack_from("<I", data, base + 4)[0]
    pos = base + 20
    while pos < end:
        n, pos = encint(data, pos)
        name = bytes(data[pos:pos + n])
        pos += n
        section, pos = encint(data, pos)
        offset, pos = encint(data, pos)
        length, pos = encint(data, pos)
        if name == b"/#SYSTEM":
            assert section == 0, "#SYSTEM is expected uncompressed"
            system = (content0 + offset, length)
assert system, "no #SYSTEM"
pos, end = system[0] + 4, system[0] + system[1]
patched = False
while pos < end:
    code, size = struct.unpack_from("<HH", data, pos)
    if code == 10:
        data[pos + 4:pos + 4 + size] = bytes(size)  # compile time stamp
        patched = True
    pos += 4 + size
assert patched, "no time stamp in #SYSTEM"
open(path, "wb").write(data)
PY

mkdir -p "$(dirname "$out")"
cp "$stage/Grumbex.chm" "$out"
echo "Help/Grumbex.chm: $(wc -c < "$out") bytes"
