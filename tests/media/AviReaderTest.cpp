/*
 * Checks the AVI reader on one clip from the data folder and on small files built in memory. An
 * AviLayout describes such a file, aviFile turns it into bytes, and AviReader::read gives back a
 * clip whose size, frame interval and pictures are compared with the expected ones. Frame data and
 * expected images come from the same tables of palette indices, so the byte constants must stay in
 * step with picture and palette. Later tests feed damaged or oversized input and expect either a
 * clipped picture or an invalid clip with a reason.
 */
#include "platform/media/AviReader.h"
#include "MediaFiles.h"
#include "QtPrinters.h"
#include "platform/media/ChmFile.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace MediaFiles;

namespace {

const QList<QRgb> palette { qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255) };
const QRgb yellow = qRgb(255, 255, 0);

// The picture of 4 x 3 pixels as palette indices, top row first.
using Indices = QList<QList<int>>;
// Four pixels take exactly four bytes at 8 bits and twelve at 24 bits, so no row needs padding.
// The rows differ, which makes a picture decoded upside down fail the comparison.
const Indices picture { { 1, 2, 3, 4 }, { 4, 4, 4, 1 }, { 0, 1, 0, 1 } };

// The width comes from the first row, so the table needs at least one row and rows of equal
// length. RGB32 is the format decoded frames are compared in, because QImage equality also looks
// at the format.
QImage imageOf(const Indices &rows, const QList<QRgb> &colours = palette)
{
    QImage image(int(rows[0].size()), int(rows.size()), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, colours[rows[y][x]]);
    }
    return image;
}

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// Uncompressed 8-bit rows, bottom row first unless topDown, padded to 4 bytes.
QByteArray rows8(const Indices &rows, bool topDown = false)
{
    QByteArray out;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QList<int> &row = rows[topDown ? i : rows.size() - 1 - i];
        for (int v : row)
            out.append(char(v));
        // The outer modulo keeps a full row from getting four extra bytes: a width of 4 gives (4 -
        // 0) % 4 = 0, a width of 5 gives 3.
        out.append(QByteArray((4 - row.size() % 4) % 4, '\0'));
    }
    return out;
}

// Writes blue, green, red for a pixel, bottom row first. Nothing is padded here, so three times
// the width must be a multiple of 4, as it is for picture with 12 bytes a row.
QByteArray rows24(const Indices &rows)
{
    QByteArray out;
    for (qsizetype i = rows.size() - 1; i >= 0; --i) {
        for (int v : rows[i])
            out += bytes({ qBlue(palette[v]), qGreen(palette[v]), qRed(palette[v]) });
    }
    return out;
}

// The picture in RLE8: the bottom row as a literal run, the middle row as a run of three and a
// single pixel, the top row as an odd literal run with its pad byte, then the end of the picture.
const QByteArray rlePicture = bytes({ 0, 4, 0, 1, 0, 1, 0, 0, 3, 4, 1, 1, 0, 0, 0, 3, 1, 2, 3, 0, 1, 4, 0, 1 });
// A change of two pixels: move one right and one up, paint two pixels of colour 0, end.
const QByteArray rleDelta = bytes({ 0, 2, 1, 1, 2, 0, 0, 1 });
// The move from the bottom left corner lands on x = 1 of the middle row, so the pixels at x = 1
// and x = 2 become 0 and the rest stays as rlePicture left it.
const Indices pictureAfterDelta { { 1, 2, 3, 4 }, { 4, 0, 0, 1 }, { 0, 1, 0, 1 } };
// Colour 4 turns yellow from here on.
const QByteArray paletteChange = bytes({ 4, 1, 0, 0, 255, 255, 0, 0 });

QByteArray dataFile(const QString &name)
{
    QFile file(QStringLiteral(GRUMBEX_DATA_DIR) + u'/' + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(AviReader, ReadsTheMailClip)
{
    const AviClip clip = AviReader::read(dataFile(u"E-mail.avi"_s));
    ASSERT_TRUE(clip.isValid()) << clip.errorString.toStdString();
    EXPECT_EQ(clip.frames.size(), 10);
    EXPECT_EQ(clip.size, QSize(64, 64));
    EXPECT_EQ(clip.frameIntervalMs, 100);
    for (const QImage &frame : clip.frames)
        EXPECT_EQ(frame.size(), QSize(64, 64));
    for (int i = 1; i < 4; ++i)
        EXPECT_NE(clip.frames[i], clip.frames[i - 1]) << i;

    // The help shows the first frame enlarged twice, drawn from the same pixels: a check of the
    // run-length decoding against an independent picture.
    ChmFile chm;
    ASSERT_TRUE(chm.open(QStringLiteral(GRUMBEX_DATA_DIR "/Help/Grumbex.chm")));
    const QImage help = QImage::fromData(chm.read(u"/img/letter.png"_s).value_or(QByteArray()));
    ASSERT_EQ(help.size(), QSize(128, 128));
    for (int y = 0; y < 64; ++y) {
        // A clip pixel covers a 2 x 2 block of the help picture and is checked against the block's
        // top left pixel: (5, 7) against (10, 14). The alpha bits are set so that only the colours
        // decide.
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(clip.frames[0].pixel(x, y), help.pixel(2 * x, 2 * y) | 0xff000000u) << x << "," << y;
    }
}

TEST(AviReader, DecodesEveryFrameKind)
{
    AviLayout uncompressed;
    uncompressed.palette = palette;
    uncompressed.frames = { { "00db", rows8(picture) } };

    AviLayout topDown = uncompressed;
    topDown.height = -3;
    topDown.frames = { { "00db", rows8(picture, true) } };

    AviLayout truecolour;
    truecolour.depth = 24;
    truecolour.frames = { { "00db", rows24(picture) } };

    AviLayout rle = uncompressed;
    rle.compression = 1;
    rle.frames = { { "00dc", rlePicture }, { "00dc", rleDelta }, { "00dc", {} } };

    // The palette chunk yields no frame of its own, so three chunks give two frames. The empty
    // chunk after it repeats the indices but must show colour 4 as yellow, so the frame has to be
    // drawn again with the new palette.
    AviLayout paletteChanges = rle;
    paletteChanges.frames = { { "00dc", rlePicture }, { "00pc", paletteChange }, { "00dc", {} } };

    // The video is stream 1 here, so only the chunks starting with 01 count; taking the 00dc chunk
    // as well would give three frames instead of two. The sound chunk has an odd length of 7, so
    // its pad byte must be skipped to find the next chunk.
    AviLayout secondStream = rle;
    secondStream.audioFirst = true;
    secondStream.frames
        = { { "00wb", QByteArray(7, 'x') }, { "01dc", rlePicture }, { "00dc", rleDelta }, { "01dc", rleDelta } };

    AviLayout records = rle;
    records.inRecordList = true;

    QList<QRgb> withYellow = palette;
    withYellow[4] = yellow;

    const struct
    {
        const char *name;
        AviLayout layout;
        QList<QImage> frames;
    } cases[] = {
        { "8-bit uncompressed", uncompressed, { imageOf(picture) } },
        { "8-bit uncompressed, top row first", topDown, { imageOf(picture) } },
        { "24-bit uncompressed", truecolour, { imageOf(picture) } },
        { "RLE8 with a change and a repeated frame", rle,
            { imageOf(picture), imageOf(pictureAfterDelta), imageOf(pictureAfterDelta) } },
        { "palette change", paletteChanges, { imageOf(picture), imageOf(picture, withYellow) } },
        { "video as the second stream", secondStream, { imageOf(picture), imageOf(pictureAfterDelta) } },
        { "frames in a record list", records,
            { imageOf(picture), imageOf(pictureAfterDelta), imageOf(pictureAfterDelta) } },
    };
    for (const auto &c : cases) {
        const AviClip clip = AviReader::read(aviFile(c.layout));
        ASSERT_TRUE(clip.isValid()) << c.name << ": " << clip.errorString.toStdString();
        EXPECT_EQ(clip.size, QSize(4, 3)) << c.name;
        ASSERT_EQ(clip.frames.size(), c.frames.size()) << c.name;
        for (qsizetype i = 0; i < c.frames.size(); ++i)
            EXPECT_EQ(clip.frames[i].convertToFormat(QImage::Format_RGB32), c.frames[i]) << c.name << ", frame " << i;
    }
}

TEST(AviReader, RunLengthCodesThatLeaveThePictureAreDropped)
{
    AviLayout layout;
    layout.palette = palette;
    layout.compression = 1;
    // Pixels that are not painted stay at index 0. In the move past the right edge, the position
    // becomes x = 9 in the middle row, so the run of three is dropped; the end-of-row code then
    // leads to x = 0 of the top row, where one pixel of colour 4 lands. Clipping must therefore
    // keep track of the position instead of ending the frame. Data that stops without an end
    // marker still gives a valid frame.
    const struct
    {
        const char *name;
        QByteArray data;
        Indices picture;
    } cases[] = {
        { "a run longer than the row", bytes({ 9, 2, 0, 1 }), { { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 2, 2, 2, 2 } } },
        { "a literal longer than the row", bytes({ 0, 5, 1, 2, 3, 4, 1, 0, 0, 1 }),
            { { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 1, 2, 3, 4 } } },
        { "a move past the top", bytes({ 0, 2, 0, 200, 3, 3, 0, 1 }),
            { { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 } } },
        { "a move past the right edge", bytes({ 0, 2, 9, 1, 3, 3, 0, 0, 1, 4 }),
            { { 4, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 } } },
        { "rows past the top", bytes({ 0, 0, 0, 0, 0, 0, 0, 0, 2, 1 }),
            { { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 } } },
        { "no end marker", bytes({ 2, 3 }), { { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 3, 3, 0, 0 } } },
        { "an odd byte at the end", bytes({ 2, 3, 0 }), { { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 3, 3, 0, 0 } } },
        { "a move cut short", bytes({ 2, 3, 0, 2, 1 }), { { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 3, 3, 0, 0 } } },
    };
    for (const auto &c : cases) {
        layout.frames = { { "00dc", c.data } };
        const AviClip clip = AviReader::read(aviFile(layout));
        ASSERT_TRUE(clip.isValid()) << c.name << ": " << clip.errorString.toStdString();
        EXPECT_EQ(clip.frames[0], imageOf(c.picture)) << c.name;
    }
}

TEST(AviReader, FrameIntervalComesFromTheStreamThenTheMainHeader)
{
    // Scale / rate of the stream wins when both are non-zero: 1001 / 30000 s is 33.4 ms and gives
    // 33, and 1 / 15 s gives 67 although the main header says 100. With a zero in either, the main
    // header's microseconds count, and with nothing usable the interval is 100. The result is kept
    // within 1 to 60000 ms: 0xffffffff microseconds would be over an hour and is cut to 60000.
    const struct
    {
        quint32 scale;
        quint32 rate;
        quint32 microSeconds;
        int intervalMs;
    } cases[] = {
        { 1, 10, 0, 100 },
        { 1001, 30000, 0, 33 },
        { 1, 15, 100000, 67 },
        { 0, 10, 66666, 67 },
        { 1, 0, 250000, 250 },
        { 0, 0, 0, 100 },
        { 1, 0, 0xffffffffu, 60000 },
        { 1, 0xffffffffu, 0, 1 },
    };
    for (const auto &c : cases) {
        AviLayout layout;
        layout.palette = palette;
        layout.scale = c.scale;
        layout.rate = c.rate;
        layout.microSecondsPerFrame = c.microSeconds;
        layout.frames = { { "00db", rows8(picture) } };
        const AviClip clip = AviReader::read(aviFile(layout));
        ASSERT_TRUE(clip.isValid());
        EXPECT_EQ(clip.frameIntervalMs, c.intervalMs) << c.scale << "/" << c.rate << ", " << c.microSeconds;
    }
}

TEST(AviReader, RejectsWhatItCannotShow)
{
    AviLayout good;
    good.palette = palette;
    good.frames = { { "00db", rows8(picture) } };

    AviLayout noFrames = good;
    noFrames.frames = { { "00wb", "sound" } };
    // Ten of the twelve bytes that the three rows need.
    AviLayout shortFrame = good;
    shortFrame.frames = { { "00db", rows8(picture).left(10) } };
    AviLayout fourBit = good;
    fourBit.depth = 4;
    AviLayout otherCodec = good;
    otherCodec.compression = 0x44495658; // "XVID"
    AviLayout rleTopDown = good;
    rleTopDown.compression = 1;
    rleTopDown.height = -3;
    // The literal run promises nine bytes and only two follow. Unlike a missing end marker or a
    // move cut short, this makes the clip invalid.
    AviLayout literalCut = good;
    literalCut.compression = 1;
    literalCut.frames = { { "00dc", bytes({ 0, 9, 1, 2 }) } };
    AviLayout tooWide = good;
    tooWide.width = AviReader::maxSide + 1;

    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        { "empty", {} },
        { "an animated cursor", dataFile(u"DOG.ani"_s) },
        { "no frames", aviFile(noFrames) },
        { "a frame cut short", aviFile(shortFrame) },
        { "4 bits per pixel", aviFile(fourBit) },
        { "a codec", aviFile(otherCodec) },
        { "run-length coding top row first", aviFile(rleTopDown) },
        { "a literal run cut short", aviFile(literalCut) },
        { "too wide", aviFile(tooWide) },
        { "no video stream", list("RIFF", "AVI ", { list("LIST", "hdrl", {}), list("LIST", "movi", {}) }) },
        { "no headers", list("RIFF", "AVI ", { list("LIST", "movi", { chunk("00db", rows8(picture)) }) }) },
    };
    for (const auto &c : cases) {
        const AviClip clip = AviReader::read(c.bytes);
        EXPECT_FALSE(clip.isValid()) << c.name;
        EXPECT_FALSE(clip.errorString.isEmpty()) << c.name;
        // A refused clip must hold no frames, not even ones decoded before the fault was met.
        EXPECT_TRUE(clip.frames.isEmpty()) << c.name;
    }
}

TEST(AviReader, LimitsTheMemoryOfAllFrames)
{
    // Each empty frame chunk stands for a whole picture: ten bytes of file must not turn into
    // gigabytes of frames.
    AviLayout layout;
    layout.width = AviReader::maxSide;
    layout.height = AviReader::maxSide;
    layout.palette = palette;
    layout.compression = 1;
    layout.frames = QList<AviFrame>(100, { "00dc", bytes({ 0, 1 }) });
    const AviClip clip = AviReader::read(aviFile(layout));
    EXPECT_FALSE(clip.isValid());
    EXPECT_TRUE(clip.frames.isEmpty());

    // The largest number of full pictures that fits the limit, as the division rounds down, so
    // this clip must be accepted. The qint64 factor keeps maxSide * maxSide from being worked out
    // in int.
    layout.frames.resize(AviReader::maxTotalPixels / (qint64(AviReader::maxSide) * AviReader::maxSide));
    EXPECT_TRUE(AviReader::read(aviFile(layout)).isValid());
}

TEST(AviReader, ReadsFilesAndReportsMissingOnes)
{
    EXPECT_TRUE(AviReader::readFile(QStringLiteral(GRUMBEX_DATA_DIR "/E-mail.avi")).isValid());
    const AviClip missing = AviReader::readFile(QStringLiteral(GRUMBEX_DATA_DIR "/no such clip.avi"));
    EXPECT_FALSE(missing.isValid());
    EXPECT_TRUE(missing.errorString.contains(u"no such clip.avi"_s));
}
