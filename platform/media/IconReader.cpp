/*
 * Picks one picture out of an icon or cursor file and decodes it to ARGB32 with a hotspot. read()
 * checks the directory, lets describe() take size and depth from each picture's own header, sorts
 * the usable entries by how well they suit and decodes in that order until one succeeds.
 * decodePng() leaves the work to Qt, while decodeDib() unpacks the rows itself and relies on the
 * limits that describe() has enforced. The entries are views into the caller's data, which must
 * stay alive during the call.
 */
#include "platform/media/IconReader.h"

#include "platform/media/RiffChunks.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int iconType = 1;
constexpr int cursorType = 2;
constexpr qsizetype dirHeaderSize = 6;
constexpr qsizetype dirEntrySize = 16;
constexpr qsizetype bitmapInfoSize = 40;
constexpr quint32 biRgb = 0;

struct Entry
{
    QByteArrayView bytes;
    QPoint hotspot;
    int width = 0;
    int height = 0;
    int depth = 0;
    bool png = false;
};

bool isPng(QByteArrayView bytes)
{
    // 24 bytes cover the signature (8), the length and type of the first chunk (8) and width and
    // height (8), so describe() can read at 16 and 20 without another check.
    return bytes.size() >= 24 && bytes.first(8) == QByteArrayView("\x89PNG\r\n\x1a\n", 8);
}

quint32 readBE32(QByteArrayView data, qsizetype pos)
{
    return quint32(quint8(data[pos])) << 24 | quint32(quint8(data[pos + 1])) << 16 | quint32(quint8(data[pos + 2])) << 8
        | quint32(quint8(data[pos + 3]));
}

// Size and depth of a picture from its own header, without decoding it; false when the header is
// unusable.
bool describe(Entry &entry)
{
    const QByteArrayView b = entry.bytes;
    if (isPng(b)) {
        // The IHDR chunk comes first: width and height big-endian, then the bit depth.
        const quint32 w = readBE32(b, 16);
        const quint32 h = readBE32(b, 20);
        // Compared while still unsigned, so a value beyond the range of int is refused before the
        // casts below could turn it negative.
        if (w == 0 || h == 0 || w > IconReader::maxSide || h > IconReader::maxSide)
            return false;
        entry.png = true;
        entry.width = int(w);
        entry.height = int(h);
        // A PNG counts as 32 bits whatever its header says, so it ranks with the deepest DIBs of
        // the same size.
        entry.depth = 32;
        return true;
    }
    if (b.size() < bitmapInfoSize)
        return false;
    const quint32 headerSize = readLE32(b, 0);
    const qint32 w = readLE32Signed(b, 4);
    const qint32 doubleHeight = readLE32Signed(b, 8);
    const int depth = readLE16(b, 14);
    // decodeDib() looks for the palette right after headerSize bytes, so a longer header is
    // allowed but must still lie within the picture.
    if (headerSize < bitmapInfoSize || headerSize > quint32(b.size()))
        return false;
    // The height field counts the colour rows and the mask rows together: 64 stands for a picture
    // 32 pixels high. Negative heights, which mark top-down rows, are refused because decodeDib()
    // reads bottom-up.
    if (w <= 0 || w > IconReader::maxSide || doubleHeight <= 0 || doubleHeight / 2 > IconReader::maxSide)
        return false;
    if (doubleHeight < 2)
        return false;
    if (depth != 1 && depth != 4 && depth != 8 && depth != 24 && depth != 32)
        return false;
    // Only uncompressed rows will do, since decodeDib() computes the position of each pixel from
    // width and depth alone.
    if (readLE32(b, 16) != biRgb)
        return false;
    entry.width = w;
    entry.height = doubleHeight / 2;
    entry.depth = depth;
    return true;
}

QImage decodePng(QByteArrayView bytes)
{
    // QBuffer works on a QByteArray and keeps a pointer to it, so the copy has to live as long as
    // the reader.
    QByteArray copy = bytes.toByteArray();
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    QImage image = reader.read();
    if (image.isNull())
        return {};
    return image.convertToFormat(QImage::Format_ARGB32);
}

// A DIB picture: the colour bits (bottom-up rows padded to 4 bytes) and the AND mask after them.
// A set mask bit makes the pixel transparent; 32-bit pictures carry alpha of their own, unless
// every alpha byte is zero, in which case the mask decides.
QImage decodeDib(const Entry &entry)
{
    const QByteArrayView b = entry.bytes;
    const quint32 headerSize = readLE32(b, 0);
    const int w = entry.width;
    const int h = entry.height;
    const int depth = entry.depth;
    qsizetype colours = 0;
    if (depth <= 8) {
        const quint32 used = readLE32(b, 32);
        const qsizetype full = qsizetype(1) << depth;
        // Zero in the header means a full palette, 16 colours at depth 4; a larger count than the
        // depth can address is cut to the full one as well. Deeper pictures keep 0 colours here,
        // so their bits follow the header directly.
        colours = used == 0 || used > quint32(full) ? full : qsizetype(used);
    }
    const qsizetype paletteStart = headerSize;
    const qsizetype bitsStart = paletteStart + colours * 4;
    // Rounds a row up to whole 32-bit words: 17 pixels of 24 bits are 408 bits, (408 + 31) / 32 =
    // 13 words, so 52 bytes for 51 bytes of colour.
    const qsizetype stride = (qsizetype(w) * depth + 31) / 32 * 4;
    const qsizetype maskStride = (qsizetype(w) + 31) / 32 * 4;
    const qsizetype maskStart = bitsStart + stride * h;
    // This one test covers palette and colour rows, as both lie before maskStart; the loops below
    // read them without further checks. A missing or short mask is no failure and only clears
    // hasMask.
    if (maskStart > b.size())
        return {};
    const bool hasMask = maskStart + maskStride * h <= b.size();

    QList<QRgb> palette(colours);
    for (qsizetype i = 0; i < colours; ++i) {
        const qsizetype p = paletteStart + i * 4;
        palette[i] = qRgb(quint8(b[p + 2]), quint8(b[p + 1]), quint8(b[p]));
    }

    QImage image(w, h, QImage::Format_ARGB32);
    if (image.isNull())
        return {};
    bool anyAlpha = false;
    for (int y = 0; y < h; ++y) {
        const qsizetype row = bitsStart + qsizetype(h - 1 - y) * stride;
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            QRgb pixel = 0;
            switch (depth) {
            case 1:
            case 4:
            case 8: {
                const qsizetype bit = qsizetype(x) * depth;
                // The leftmost pixel sits in the highest bits of a byte. At depth 4, x = 3 starts
                // at bit 12: byte 1, 12 % 8 = 4, shift 8 - 4 - 4 = 0, so the low half of that
                // byte.
                const int shift = 8 - depth - int(bit % 8);
                const int index = (quint8(b[row + bit / 8]) >> shift) & ((1 << depth) - 1);
                // The palette may hold fewer colours than the depth can address; an index past its
                // end becomes black.
                pixel = index < colours ? palette[index] : qRgb(0, 0, 0);
                break;
            }
            case 24: {
                const qsizetype p = row + qsizetype(x) * 3;
                pixel = qRgb(quint8(b[p + 2]), quint8(b[p + 1]), quint8(b[p]));
                break;
            }
            default: {
                const qsizetype p = row + qsizetype(x) * 4;
                pixel = qRgba(quint8(b[p + 2]), quint8(b[p + 1]), quint8(b[p]), quint8(b[p + 3]));
                anyAlpha = anyAlpha || qAlpha(pixel) != 0;
                break;
            }
            }
            line[x] = pixel;
        }
    }
    const bool maskDecides = depth != 32 || !anyAlpha;
    if (!maskDecides)
        return image;
    for (int y = 0; y < h; ++y) {
        const qsizetype row = maskStart + qsizetype(h - 1 - y) * maskStride;
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const bool transparent = hasMask && (quint8(b[row + x / 8]) & (0x80 >> (x % 8)));
            // Forcing full alpha matters for 32-bit pictures whose alpha bytes are all zero, which
            // would otherwise be invisible. Without a complete mask every pixel becomes opaque.
            line[x] = transparent ? 0 : (line[x] | 0xff000000u);
        }
    }
    return image;
}

} // namespace

bool IconReader::looksLikeIconFile(QByteArrayView data)
{
    if (data.size() < dirHeaderSize)
        return false;
    const int type = readLE16(data, 2);
    return readLE16(data, 0) == 0 && (type == iconType || type == cursorType) && readLE16(data, 4) > 0;
}

CursorFrame IconReader::read(QByteArrayView data, int preferredSize, QString *errorString)
{
    auto fail = [errorString](const QString &reason) {
        if (errorString)
            *errorString = reason;
        return CursorFrame();
    };
    if (!looksLikeIconFile(data))
        return fail(u"not an icon or cursor file"_s);
    const int type = readLE16(data, 2);
    const int count = readLE16(data, 4);
    // Checked once for the whole directory, so the loop can read the fields of each entry without
    // looking at the bounds again.
    if (dirHeaderSize + count * dirEntrySize > data.size())
        return fail(u"icon directory cut short"_s);

    QList<Entry> entries;
    for (int i = 0; i < count; ++i) {
        const qsizetype e = dirHeaderSize + i * dirEntrySize;
        const qsizetype size = readLE32(data, e + 8);
        const qsizetype offset = readLE32(data, e + 12);
        // An entry that points outside the data is passed over rather than failing the file, since
        // the other pictures may be intact.
        if (offset > data.size() || size > data.size() - offset)
            continue;
        Entry entry;
        entry.bytes = data.sliced(offset, size);
        if (!describe(entry))
            continue;
        // A cursor's directory entry keeps the hotspot in the two fields at 4 and 6 where an
        // icon's has colour planes and bit count, so these are read for cursors only.
        if (type == cursorType)
            entry.hotspot = QPoint(readLE16(data, e + 4), readLE16(data, e + 6));
        else
            entry.hotspot = QPoint(entry.width / 2, entry.height / 2);
        entries.append(entry);
    }
    if (entries.isEmpty())
        return fail(u"no usable picture in the icon file"_s);

    // Nearest in size first, then the deepest, then the first in the file.
    std::stable_sort(entries.begin(), entries.end(), [preferredSize](const Entry &a, const Entry &b) {
        // The distances of both sides are added up. For a wanted size of 32, a 48x48 and a 16x16
        // picture both score 16 + 16 = 32, and the depth decides between them.
        const int da = std::abs(a.width - preferredSize) + std::abs(a.height - preferredSize);
        const int db = std::abs(b.width - preferredSize) + std::abs(b.height - preferredSize);
        if (da != db)
            return da < db;
        return a.depth > b.depth;
    });
    // A file holds a handful of pictures; a damaged one should not make us decode thousands.
    constexpr qsizetype maxAttempts = 16;
    for (const Entry &entry : entries.first(qMin(entries.size(), maxAttempts))) {
        QImage image = entry.png ? decodePng(entry.bytes) : decodeDib(entry);
        if (image.isNull())
            continue;
        // Clamped to the decoded image, so the hotspot always names an existing pixel: x = 40 in a
        // picture 32 wide becomes 31.
        const QPoint hotspot(
            qBound(0, entry.hotspot.x(), image.width() - 1), qBound(0, entry.hotspot.y(), image.height() - 1));
        return { image, hotspot };
    }
    return fail(u"damaged picture in the icon file"_s);
}
