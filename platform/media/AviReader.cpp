/*
 * Turns the bytes of an AVI file into a list of finished pictures plus one display interval.
 * AviReader::read first locates the header and frame lists, then takes timing and picture format
 * from the first video stream, and last lets MoviWalker go through the frame chunks in file order.
 * That order matters: a single FrameDecoder keeps the current picture and palette, and each frame
 * chunk builds on what the earlier ones left there. The lists are handled as views into the
 * caller's bytes, which must stay alive until read returns. A failure at any stage yields a clip
 * with an error text and no frames.
 */
#include "platform/media/AviReader.h"

#include "platform/media/RiffChunks.h"

#include <QFile>

#include <cmath>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qsizetype mainHeaderSize = 40;
// The rate is the last field read from a stream header, at bytes 24 to 27, so 28 bytes are enough.
constexpr qsizetype streamHeaderSize = 28;
constexpr qsizetype bitmapInfoSize = 40;
constexpr quint32 biRgb = 0;
constexpr quint32 biRle8 = 1;
constexpr int defaultIntervalMs = 100;
constexpr int maxIntervalMs = 60 * 1000;
constexpr int maxListDepth = 4;

AviClip failure(const QString &reason)
{
    AviClip clip;
    clip.errorString = reason;
    return clip;
}

// Two ASCII digits of a stream number and two letters: "00dc".
quint32 streamChunkId(int stream, const char (&kind)[3])
{
    return quint32('0' + stream / 10) | quint32('0' + stream % 10) << 8 | quint32(quint8(kind[0])) << 16
        | quint32(quint8(kind[1])) << 24;
}

// Filled by readFormat. Width and height are positive there, since a negative height in the file
// becomes topDown, and an 8-bit format has a palette of 256 entries.
struct VideoFormat
{
    int width = 0;
    int height = 0;
    bool topDown = false;
    int depth = 0;
    quint32 compression = 0;
    QList<QRgb> palette;
};

// The frames are decoded into a picture of palette indices (or of colours for 24-bit frames)
// that persists from frame to frame: RLE8 frames may only touch the pixels that changed.
class FrameDecoder
{
public:
    // Before the first frame the picture is colour index 0 throughout, or black for 24 bits, so an
    // RLE8 frame that skips pixels, or an empty first chunk, still has defined contents.
    explicit FrameDecoder(const VideoFormat &format)
        : m_format(format)
        , m_indices(format.depth == 8 ? qsizetype(format.width) * format.height : 0, 0)
    {
        if (format.depth != 8) {
            m_truecolour = QImage(format.width, format.height, QImage::Format_RGB32);
            m_truecolour.fill(Qt::black);
        }
    }

    bool decode(QByteArrayView data, QString *error);
    void changePalette(QByteArrayView data);
    QImage image() const;

private:
    bool decodeRle8(QByteArrayView data);
    bool decodeRgb8(QByteArrayView data);
    bool decodeRgb24(QByteArrayView data);

    // A copy of its own, because changePalette alters the palette while the clip is being read.
    VideoFormat m_format;
    // One byte per pixel without row padding, bottom row first: pixel (x, y) counted from the
    // bottom left is at y * width + x. Both 8-bit decoders write this layout whatever the row
    // order of the file.
    QByteArray m_indices;
    QImage m_truecolour;
};

// The stream's format picks the decoder, not the chunk id, so "db" and "dc" chunks are treated
// alike. The error text is set only on failure.
bool FrameDecoder::decode(QByteArrayView data, QString *error)
{
    bool ok = false;
    if (m_format.depth == 8 && m_format.compression == biRle8)
        ok = decodeRle8(data);
    else if (m_format.depth == 8)
        ok = decodeRgb8(data);
    else
        ok = decodeRgb24(data);
    if (!ok)
        *error = u"frame data cut short"_s;
    return ok;
}

// Run-length coding, rows bottom-up. A pair (n, i) with n > 0 paints n pixels of colour i; after
// a zero byte, 0 ends the row, 1 ends the picture, 2 moves by the next two bytes (right, up), and
// n >= 3 introduces n literal indices padded to an even length. Pixels outside the picture are
// dropped; a frame without its end marker ends with its data.
bool FrameDecoder::decodeRle8(QByteArrayView data)
{
    const int w = m_format.width;
    const int h = m_format.height;
    // Moves add to x without a row end to reset it, so the position can run well past the picture;
    // put checks it before each write.
    qint64 x = 0;
    qint64 y = 0;
    qsizetype pos = 0;
    // The position advances even when the pixel is dropped, so that literals running over the edge
    // still use up their place in the row.
    auto put = [&](quint8 index) {
        if (x < w && y < h)
            m_indices[qsizetype(y) * w + qsizetype(x)] = char(index);
        ++x;
    };
    // A pair needs both bytes, so a single byte left over is ignored. Once y has passed the top
    // row nothing more could be painted.
    while (pos + 1 < data.size() && y < h) {
        const quint8 count = quint8(data[pos]);
        const quint8 value = quint8(data[pos + 1]);
        pos += 2;
        if (count > 0) {
            // Stopping at the right edge saves stepping through the invisible rest of a run: at x
            // = 6 in a row of 8, a run of 200 paints two pixels.
            const qint64 end = qMin<qint64>(x + count, w);
            while (x < end)
                put(value);
            continue;
        }
        switch (value) {
        case 0:
            x = 0;
            ++y;
            break;
        case 1:
            return true;
        case 2:
            if (pos + 1 >= data.size())
                return true;
            x += quint8(data[pos]);
            y += quint8(data[pos + 1]);
            pos += 2;
            break;
        default:
            // Only the literals themselves must be present. The pad byte may be missing at the end
            // of the data; pos then lands one past the end and the loop stops.
            if (value > data.size() - pos)
                return false;
            for (int i = 0; i < value; ++i)
                put(quint8(data[pos + i]));
            pos += value + (value & 1);
            break;
        }
    }
    return true;
}

bool FrameDecoder::decodeRgb8(QByteArrayView data)
{
    const int w = m_format.width;
    const int h = m_format.height;
    // Rows in the file are padded to a multiple of four bytes: 5 pixels take 8 bytes. The length
    // check below covers all rows, so the copy loop needs no check of its own.
    const qsizetype stride = (qsizetype(w) + 3) / 4 * 4;
    if (data.size() < stride * h)
        return false;
    for (int y = 0; y < h; ++y) {
        // Rows are stored bottom-up here, so a top-down file is read from its last row: with h =
        // 4, y = 0 takes file row 3.
        const int row = m_format.topDown ? h - 1 - y : y;
        std::memcpy(m_indices.data() + qsizetype(y) * w, data.data() + qsizetype(row) * stride, size_t(w));
    }
    return true;
}

bool FrameDecoder::decodeRgb24(QByteArrayView data)
{
    const int w = m_format.width;
    const int h = m_format.height;
    // Three bytes a pixel, padded to a multiple of four: 5 pixels take 15 bytes and a row of 16.
    const qsizetype stride = (qsizetype(w) * 3 + 3) / 4 * 4;
    if (data.size() < stride * h)
        return false;
    // Frames already in the clip share their pixels with m_truecolour, so a new image is filled
    // and swapped in. On failure the old picture stays untouched.
    QImage image(w, h, QImage::Format_RGB32);
    if (image.isNull())
        return false;
    for (int y = 0; y < h; ++y) {
        const qsizetype row = qsizetype(m_format.topDown ? y : h - 1 - y) * stride;
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const qsizetype p = row + qsizetype(x) * 3;
            line[x] = qRgb(quint8(data[p + 2]), quint8(data[p + 1]), quint8(data[p]));
        }
    }
    m_truecolour = image;
    return true;
}

// A palette change: first entry, number of entries (0 means 256), flags, then the entries as
// red, green, blue, flags.
void FrameDecoder::changePalette(QByteArrayView data)
{
    if (data.size() < 4 || m_format.depth != 8)
        return;
    const int first = quint8(data[0]);
    int count = quint8(data[1]);
    if (count == 0)
        count = 256;
    // Entries that would go beyond index 255 or are not wholly in the data are left out.
    for (int i = 0; i < count && first + i < 256 && 4 + qsizetype(i) * 4 + 3 < data.size(); ++i) {
        const qsizetype p = 4 + qsizetype(i) * 4;
        if (first + i >= m_format.palette.size())
            m_format.palette.resize(first + i + 1, qRgb(0, 0, 0));
        m_format.palette[first + i] = qRgb(quint8(data[p]), quint8(data[p + 1]), quint8(data[p + 2]));
    }
}

// Colours are looked up anew for 8-bit pictures at each call, so the result does not depend on
// later decoding or palette changes.
QImage FrameDecoder::image() const
{
    if (m_format.depth != 8)
        return m_truecolour;
    const int w = m_format.width;
    const int h = m_format.height;
    QImage image(w, h, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    const QList<QRgb> &palette = m_format.palette;
    for (int y = 0; y < h; ++y) {
        // The index picture runs bottom-up like the file; the image runs top-down.
        const auto *indices = reinterpret_cast<const quint8 *>(m_indices.constData()) + qsizetype(h - 1 - y) * w;
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = indices[x] < palette.size() ? palette[indices[x]] : qRgb(0, 0, 0);
    }
    return image;
}

bool readFormat(QByteArrayView strf, VideoFormat *format, QString *error)
{
    if (strf.size() < bitmapInfoSize) {
        *error = u"video format cut short"_s;
        return false;
    }
    const quint32 headerSize = readLE32(strf, 0);
    const qint32 width = readLE32Signed(strf, 4);
    const qint32 height = readLE32Signed(strf, 8);
    format->depth = readLE16(strf, 14);
    format->compression = readLE32(strf, 16);
    const quint32 coloursUsed = readLE32(strf, 32);
    // The range is checked before the sign is dropped below; the most negative 32-bit height could
    // not be negated.
    if (width <= 0 || width > AviReader::maxSide || height == 0 || height < -AviReader::maxSide
        || height > AviReader::maxSide) {
        *error = u"video of %1 x %2 pixels"_s.arg(width).arg(height);
        return false;
    }
    format->width = width;
    format->height = height < 0 ? -height : height;
    format->topDown = height < 0;
    const bool supported = (format->depth == 8 && (format->compression == biRgb || format->compression == biRle8))
        || (format->depth == 24 && format->compression == biRgb);
    // Run-length coded frames are accepted bottom-up only, which is the one direction decodeRle8
    // handles.
    if (!supported || (format->topDown && format->compression != biRgb)) {
        *error = u"unsupported video format (%1 bits, compression %2)"_s.arg(format->depth).arg(format->compression);
        return false;
    }
    if (format->depth == 8) {
        const qsizetype wanted = coloursUsed == 0 || coloursUsed > 256 ? 256 : qsizetype(coloursUsed);
        // The palette follows the header at the size the header itself states, kept between 40 and
        // the end of the data. With a 40-byte header and 104 bytes in all, (104 - 40) / 4 = 16
        // entries are present, and the other 240 stay black.
        const qsizetype start = qBound<qsizetype>(bitmapInfoSize, headerSize, strf.size());
        const qsizetype present = qMin(wanted, (strf.size() - start) / 4);
        format->palette.resize(256, qRgb(0, 0, 0));
        for (qsizetype i = 0; i < present; ++i) {
            const qsizetype p = start + i * 4;
            // Here the bytes are blue, green, red, the reverse of the order in a palette change
            // chunk.
            format->palette[i] = qRgb(quint8(strf[p + 2]), quint8(strf[p + 1]), quint8(strf[p]));
        }
    }
    return true;
}

// The stream's own rate comes before the main header's. Scale 1 and rate 15 give 66.67, rounded to
// 67 ms; rate 4000 gives 0.25, which rounds to 0 and is raised to 1. Without usable numbers the
// default applies.
int intervalMs(quint32 scale, quint32 rate, quint32 microSecondsPerFrame)
{
    double ms = 0;
    if (scale != 0 && rate != 0)
        ms = 1000.0 * scale / rate;
    else if (microSecondsPerFrame != 0)
        ms = microSecondsPerFrame / 1000.0;
    if (ms <= 0)
        return defaultIntervalMs;
    return int(qBound(1.0, std::round(ms), double(maxIntervalMs)));
}

// Appends one picture to the clip for each frame chunk of the chosen stream. It refers to the
// decoder and clip of read, which must outlive it. When walk returns false, error holds the reason
// and the clip may already contain earlier frames, which read discards.
struct MoviWalker
{
    FrameDecoder &decoder;
    quint32 dibId;
    quint32 compressedId;
    quint32 paletteId;
    qint64 framePixels;
    AviClip &clip;
    QString error;

    bool walk(QByteArrayView list, int depth)
    {
        RiffChunks chunks(list);
        RiffChunk chunk;
        while (chunks.next(chunk)) {
            if (chunk.id == fourCC("LIST")) {
                // A nested list continues with the same decoder, so its frames build on those
                // before it. Lists of other types, or nested deeper than the limit, are skipped
                // without an error.
                if (chunk.listType == fourCC("rec ") && depth < maxListDepth && !walk(chunk.payload, depth + 1))
                    return false;
            } else if (chunk.id == paletteId) {
                decoder.changePalette(chunk.payload);
            } else if (chunk.id == dibId || chunk.id == compressedId) {
                // Checked before decoding, so the limit also holds for empty chunks that repeat a
                // picture. At 320 x 240, 76800 pixels a frame, 109 frames fit and the 110th fails.
                if (qint64(clip.frames.size() + 1) * framePixels > AviReader::maxTotalPixels) {
                    error = u"too many frames"_s;
                    return false;
                }
                // An empty frame chunk repeats the previous picture.
                if (!chunk.payload.isEmpty() && !decoder.decode(chunk.payload, &error))
                    return false;
                clip.frames.append(decoder.image());
            }
        }
        if (chunks.isDamaged()) {
            error = u"damaged chunk in the frame list"_s;
            return false;
        }
        return true;
    }
};

} // namespace

AviClip AviReader::read(QByteArrayView data)
{
    QByteArrayView body;
    if (!riffBody(data, fourCC("AVI "), &body))
        return failure(u"not an AVI file"_s);

    QByteArrayView headerList;
    QByteArrayView movi;
    bool haveHeaders = false;
    bool haveMovi = false;
    RiffChunks chunks(body);
    RiffChunk chunk;
    while (chunks.next(chunk)) {
        if (chunk.id != fourCC("LIST"))
            continue;
        if (chunk.listType == fourCC("hdrl") && !haveHeaders) {
            headerList = chunk.payload;
            haveHeaders = true;
        } else if (chunk.listType == fourCC("movi") && !haveMovi) {
            movi = chunk.payload;
            haveMovi = true;
        }
    }
    // Damage behind a frame list already found is tolerated, so a file with a broken tail can
    // still be read.
    if (chunks.isDamaged() && !haveMovi)
        return failure(u"damaged chunk in the AVI file"_s);
    if (!haveHeaders)
        return failure(u"AVI file without headers"_s);

    quint32 microSecondsPerFrame = 0;
    int stream = -1;
    int streamIndex = 0;
    quint32 scale = 0;
    quint32 rate = 0;
    QByteArrayView videoFormat;
    RiffChunks headers(headerList);
    while (headers.next(chunk)) {
        if (chunk.id == fourCC("avih") && chunk.payload.size() >= mainHeaderSize) {
            microSecondsPerFrame = readLE32(chunk.payload, 0);
        } else if (chunk.id == fourCC("LIST") && chunk.listType == fourCC("strl")) {
            RiffChunks parts(chunk.payload);
            RiffChunk part;
            QByteArrayView strh;
            QByteArrayView strf;
            while (parts.next(part)) {
                if (part.id == fourCC("strh"))
                    strh = part.payload;
                else if (part.id == fourCC("strf"))
                    strf = part.payload;
            }
            // The first video stream wins. If it has no format chunk, videoFormat stays empty and
            // readFormat reports it as cut short.
            if (stream < 0 && strh.size() >= streamHeaderSize && readLE32(strh, 0) == fourCC("vids")) {
                stream = streamIndex;
                scale = readLE32(strh, 20);
                rate = readLE32(strh, 24);
                videoFormat = strf;
            }
            // Streams of every kind are counted, because frame chunk ids carry the position among
            // all of them: with sound first, the video is stream 1 and its frames are "01dc".
            ++streamIndex;
        }
    }
    if (headers.isDamaged())
        return failure(u"damaged AVI headers"_s);
    if (stream < 0 || stream > 99)
        return failure(u"AVI file without a video stream"_s);
    if (!haveMovi)
        return failure(u"AVI file without frames"_s);

    VideoFormat format;
    QString error;
    if (!readFormat(videoFormat, &format, &error))
        return failure(error);

    AviClip clip;
    clip.size = QSize(format.width, format.height);
    clip.frameIntervalMs = intervalMs(scale, rate, microSecondsPerFrame);
    FrameDecoder decoder(format);
    MoviWalker walker { decoder, streamChunkId(stream, "db"), streamChunkId(stream, "dc"), streamChunkId(stream, "pc"),
        qint64(format.width) * format.height, clip, {} };
    if (!walker.walk(movi, 0))
        return failure(walker.error);
    if (clip.frames.isEmpty())
        return failure(u"AVI file without frames"_s);
    return clip;
}

AviClip AviReader::readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure(u"cannot open %1: %2"_s.arg(path, file.errorString()));
    // A sequential device such as a pipe has no size known in advance, so the limit could not be
    // applied before reading everything into memory.
    if (file.isSequential() || file.size() > maxFileSize)
        return failure(u"%1 is no regular file or too large for a clip"_s.arg(path));
    const QByteArray bytes = file.readAll();
    AviClip clip = read(bytes);
    // The reasons from read do not name the file, so the path is put in front here.
    if (!clip.errorString.isEmpty())
        clip.errorString = u"%1: %2"_s.arg(path, clip.errorString);
    return clip;
}
