/*
 * Builds icons, cursors, animated cursors and AVI clips in memory from images and layout
 * descriptions. The bytes are put together from the inside out: little-endian numbers form
 * headers, chunk() and list() wrap finished payloads and take the sizes from them, and the file
 * functions join the lists. A picture from iconPicture() goes into iconFile(), and whole frames go
 * into aniFile() as they are. Most layout values are written without a check, so files that
 * contradict themselves can be built too.
 */
#include "MediaFiles.h"

#include <QBuffer>

namespace MediaFiles {

// The low byte comes first: 0x1234 becomes 34 12.
QByteArray le16(quint16 value)
{
    QByteArray bytes(2, '\0');
    bytes[0] = char(value & 0xff);
    bytes[1] = char(value >> 8);
    return bytes;
}

QByteArray le32(quint32 value)
{
    return le16(quint16(value & 0xffff)) + le16(quint16(value >> 16));
}

namespace {

// A palette entry of a DIB: blue, green, red and a zero byte.
QByteArray bgrx(QRgb colour)
{
    const char entry[4] = { char(qBlue(colour)), char(qGreen(colour)), char(qRed(colour)), '\0' };
    return QByteArray(entry, 4);
}

} // namespace

// The array of five makes the compiler insist on four letters and the terminator, which is not
// written. A payload of odd length gets a zero byte that its size does not count: 5 bytes give a
// size of 5 and a chunk of 14.
QByteArray chunk(const char (&id)[5], const QByteArray &payload)
{
    QByteArray bytes = QByteArray(id, 4) + le32(quint32(payload.size())) + payload;
    if (payload.size() % 2)
        bytes.append('\0');
    return bytes;
}

// The size counts the four letters of the type as well. No padding is added here, so the chunks
// must already have even lengths.
QByteArray list(const char (&id)[5], const char (&type)[5], const QList<QByteArray> &chunks)
{
    const QByteArray body = QByteArray(type, 4) + chunks.join();
    return QByteArray(id, 4) + le32(quint32(body.size())) + body;
}

// Depth 0 gives a PNG. Any other depth gives a DIB without a file header: 40 bytes of header, the
// palette, the colour rows and the mask rows.
QByteArray iconPicture(const QImage &source, int depth)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    if (depth == 0) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return png;
    }
    const int w = image.width();
    const int h = image.height();
    QList<QRgb> palette;
    if (depth <= 8) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const QRgb colour = image.pixel(x, y) | 0xff000000u;
                // Collects the visible colours in the order they appear, with alpha ignored. The
                // image may have at most 1 << depth of them, for example 16 at depth 4, as a
                // larger index would not fit its bits.
                if (qAlpha(image.pixel(x, y)) != 0 && !palette.contains(colour))
                    palette.append(colour);
            }
        }
        // Transparent pixels use index 0, so even a picture without visible pixels needs one
        // entry.
        if (palette.isEmpty())
            palette.append(qRgb(0, 0, 0));
    }
    // The height counts the colour rows and the mask rows together, so a picture 32 high says 64.
    QByteArray bytes = le32(40) + le32(quint32(w)) + le32(quint32(h * 2)) + le16(1) + le16(quint16(depth)) + le32(0)
        + le32(0) + le32(0) + le32(0) + le32(quint32(palette.size())) + le32(0);
    for (QRgb colour : palette)
        bytes += bgrx(colour);
    // Rows are padded to four bytes: 5 pixels at depth 24 take 15 bytes and get 16.
    const int stride = (w * depth + 31) / 32 * 4;
    // Rows go from the bottom up, here and in the mask.
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(stride, '\0');
        for (int x = 0; x < w; ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (depth <= 8) {
                const int index = qAlpha(pixel) ? int(palette.indexOf(pixel | 0xff000000u)) : 0;
                const int bit = x * depth;
                // The leftmost pixel takes the highest bits. At depth 4, x = 2 is shifted by 4
                // into the upper half of byte 1, and x = 3 by 0 into the lower half.
                row[bit / 8] = char(quint8(row[bit / 8]) | index << (8 - depth - bit % 8));
            } else if (depth == 24) {
                row[x * 3] = char(qBlue(pixel));
                row[x * 3 + 1] = char(qGreen(pixel));
                row[x * 3 + 2] = char(qRed(pixel));
            } else {
                row[x * 4] = char(qBlue(pixel));
                row[x * 4 + 1] = char(qGreen(pixel));
                row[x * 4 + 2] = char(qRed(pixel));
                row[x * 4 + 3] = char(qAlpha(pixel));
            }
        }
        bytes += row;
    }
    const int maskStride = (w + 31) / 32 * 4;
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(maskStride, '\0');
        for (int x = 0; x < w; ++x) {
            // A set bit means transparent. Partly transparent pixels stay unmasked. For x = 10 it
            // is 0x20 in byte 1.
            if (qAlpha(image.pixel(x, y)) == 0)
                row[x / 8] = char(quint8(row[x / 8]) | 0x80 >> (x % 8));
        }
        bytes += row;
    }
    return bytes;
}

QByteArray iconFile(const QList<IconEntry> &entries, bool cursor)
{
    QByteArray bytes = le16(0) + le16(cursor ? 2 : 1) + le16(quint16(entries.size()));
    // Pictures follow the whole directory, so with two entries the first is at 6 + 32 = 38.
    quint32 offset = quint32(6 + 16 * entries.size());
    for (const IconEntry &entry : entries) {
        // One byte holds the side, so 256 is written as 0, which the format reads as 256.
        bytes += char(entry.width & 0xff);
        bytes += char(entry.height & 0xff);
        bytes += QByteArray(2, '\0');
        // The same four bytes hold the hotspot in a cursor, and the planes and bit depth in an
        // icon.
        bytes += cursor ? le16(quint16(entry.hotspot.x())) + le16(quint16(entry.hotspot.y())) : le16(1) + le16(32);
        bytes += le32(quint32(entry.picture.size())) + le32(offset);
        offset += quint32(entry.picture.size());
    }
    // The order has to match the directory, whose offsets were added up in it.
    for (const IconEntry &entry : entries)
        bytes += entry.picture;
    return bytes;
}

QByteArray cursorFile(const QImage &image, QPoint hotspot, int depth)
{
    return iconFile({ { iconPicture(image, depth), image.width(), image.height(), hotspot } });
}

QByteArray aniFile(const AniLayout &layout)
{
    quint32 steps = layout.steps;
    // Zero steps means count them: by the sequence, else by the rates, else by the frames. Three
    // frames with the sequence 0, 1, 2, 1 make 4 steps. Any other number is written as given.
    if (steps == 0)
        steps = quint32(!layout.sequence.isEmpty()
                ? layout.sequence.size()
                : (!layout.rates.isEmpty() ? layout.rates.size() : layout.frames.size()));
    // 1 says that the frames are icons, 2 that there is a sequence.
    const quint32 flags = 1 | (layout.sequence.isEmpty() ? 0 : 2);
    // Nine numbers of four bytes, which is the 36 in the first of them.
    const QByteArray header = le32(36) + le32(quint32(layout.frames.size())) + le32(steps) + le32(32) + le32(32)
        + le32(32) + le32(1) + le32(layout.defaultRate) + le32(flags);
    QList<QByteArray> chunks { chunk("anih", header) };
    if (!layout.rates.isEmpty()) {
        QByteArray rates;
        for (quint32 rate : layout.rates)
            rates += le32(rate);
        chunks.append(chunk("rate", rates));
    }
    if (!layout.sequence.isEmpty()) {
        QByteArray sequence;
        for (quint32 frame : layout.sequence)
            sequence += le32(frame);
        chunks.append(chunk("seq ", sequence));
    }
    QList<QByteArray> icons;
    for (const QByteArray &frame : layout.frames)
        icons.append(chunk("icon", frame));
    chunks.append(list("LIST", "fram", icons));
    return list("RIFF", "ACON", chunks);
}

QByteArray aviFile(const AviLayout &layout)
{
    const QByteArray avih = le32(layout.microSecondsPerFrame) + le32(0) + le32(0) + le32(0x10)
        + le32(quint32(layout.frames.size())) + le32(0) + le32(layout.audioFirst ? 2 : 1) + le32(0)
        + le32(quint32(layout.width)) + le32(quint32(layout.height)) + QByteArray(16, '\0');
    // Rate divided by scale gives the frames per second: 10 and 1 mean ten.
    const QByteArray strh = QByteArray("vids") + QByteArray(4, '\0') + le32(0) + le16(0) + le16(0) + le32(0)
        + le32(layout.scale) + le32(layout.rate) + le32(0) + le32(quint32(layout.frames.size())) + le32(0)
        + le32(0xffffffffu) + le32(0) + QByteArray(8, '\0');
    QByteArray strf = le32(40) + le32(quint32(layout.width)) + le32(quint32(layout.height)) + le16(1)
        + le16(quint16(layout.depth)) + le32(layout.compression) + le32(0) + le32(0) + le32(0)
        + le32(quint32(layout.palette.size())) + le32(0);
    for (QRgb colour : layout.palette)
        strf += bgrx(colour);
    QList<QByteArray> headers { chunk("avih", avih) };
    // With the sound first, the pictures are the second stream. The frame ids are not adjusted, so
    // the layout has to name them to match.
    if (layout.audioFirst) {
        const QByteArray audio = QByteArray("auds") + QByteArray(52, '\0');
        headers.append(list("LIST", "strl", { chunk("strh", audio), chunk("strf", QByteArray(18, '\0')) }));
    }
    headers.append(list("LIST", "strl", { chunk("strh", strh), chunk("strf", strf) }));
    QList<QByteArray> frames;
    for (const AviFrame &frame : layout.frames) {
        char id[5] = {};
        // Each id needs at least four characters.
        for (int i = 0; i < 4; ++i)
            id[i] = frame.id.at(i);
        frames.append(QByteArray(id, 4) + le32(quint32(frame.payload.size())) + frame.payload
            + QByteArray(frame.payload.size() % 2, '\0'));
    }
    // The frames stand directly in the movi list or all together in one record list inside it.
    const QByteArray movi
        = layout.inRecordList ? list("LIST", "movi", { list("LIST", "rec ", frames) }) : list("LIST", "movi", frames);
    // No index is written, so the file ends with the frames.
    return list("RIFF", "AVI ", { list("LIST", "hdrl", headers), movi });
}

} // namespace MediaFiles
