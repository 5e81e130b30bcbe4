/*
 * Checks the reading of Windows cursors, animated (.ani) and plain, into frames with hotspots and
 * steps with display times. Steps refer to frames by index, so a frame can be shown several times
 * or not at all. Shipped files are tested against known values, while the other inputs are mostly
 * built in memory by the MediaFiles helpers, which makes depths, rates and damaged headers easy to
 * vary. Tests check isValid before they look into the frames, because a failed read leaves none.
 */
#include "platform/media/AniReader.h"
#include "MediaFiles.h"
#include "QtPrinters.h"

#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace MediaFiles;

namespace {

// A file that cannot be opened gives empty bytes. The reader rejects those, so a missing file
// shows up as a failed isValid check in the test that needs it.
QByteArray dataFile(const QString &name)
{
    QFile file(QStringLiteral(GRUMBEX_DATA_DIR) + u'/' + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A small picture in four colours with a transparent corner.
QImage sample(int w = 5, int h = 4)
{
    QImage image(w, h, QImage::Format_ARGB32);
    const QRgb colours[] = { qRgb(200, 10, 10), qRgb(10, 200, 10), qRgb(10, 10, 200), qRgb(250, 250, 250) };
    for (int y = 0; y < h; ++y) {
        // Each row is shifted by two colours from the one above: row 0 starts with colour 0 and
        // row 3 with colour 6 % 4 = 2. A picture decoded upside down or mirrored therefore does
        // not match. The width of 5 also leaves rows that need padding to 4 bytes at the lower
        // depths, for instance 15 bytes of pixels at 24 bits.
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, colours[(x + 2 * y) % 4]);
    }
    // An ARGB value of 0 has alpha 0, which makes this the one transparent pixel.
    image.setPixel(0, 0, 0);
    return image;
}

QImage solid(QRgb colour)
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

struct ShippedCursor
{
    const char *file;
    int frames;
    QPoint hotspot;
    // Indexes into the frames in playing order; Hand.ani plays some of its 4 frames more than once
    // in 9 steps.
    QList<int> stepFrames;
    // Rates are stored in sixtieths of a second and rounded to milliseconds, so 5 of them give the
    // 83 of DOG.ani.
    QList<int> stepMs;
};

class ShippedCursorTest : public testing::TestWithParam<ShippedCursor>
{
};

} // namespace

TEST_P(ShippedCursorTest, ReadsFramesStepsAndHotspots)
{
    const ShippedCursor &expected = GetParam();
    const AniCursor cursor = AniReader::read(dataFile(QString::fromLatin1(expected.file)));
    ASSERT_TRUE(cursor.isValid()) << cursor.errorString.toStdString();
    // Has to hold before frames are compared pairwise, or a short list would pass that loop with
    // fewer checks.
    ASSERT_EQ(cursor.frames.size(), expected.frames);
    for (const CursorFrame &frame : cursor.frames) {
        EXPECT_EQ(frame.image.size(), QSize(32, 32));
        EXPECT_EQ(frame.hotspot, expected.hotspot);
        // Drawn on a transparent background: the far corner is clear, the middle is not.
        EXPECT_EQ(qAlpha(frame.image.pixel(31, 31)), 0);
    }
    QList<int> stepFrames;
    QList<int> stepMs;
    for (const AniCursor::Step &step : cursor.steps) {
        stepFrames.append(step.frame);
        stepMs.append(step.displayMs);
    }
    EXPECT_EQ(stepFrames, expected.stepFrames);
    EXPECT_EQ(stepMs, expected.stepMs);
    // Consecutive frames of an animation differ.
    for (qsizetype i = 1; i < cursor.frames.size(); ++i)
        EXPECT_NE(cursor.frames[i].image, cursor.frames[i - 1].image) << "frame " << i;
}

INSTANTIATE_TEST_SUITE_P(DataFiles, ShippedCursorTest,
    testing::Values(
        ShippedCursor { "Cursor.ani", 7, { 1, 1 }, { 0, 1, 2, 3, 4, 5, 6 }, { 1500, 50, 50, 50, 50, 50, 50 } },
        ShippedCursor { "DOG.ani", 6, { 15, 15 }, { 0, 1, 2, 3, 4, 5 }, { 83, 83, 83, 83, 83, 83 } },
        ShippedCursor {
            "Hand.ani", 4, { 12, 2 }, { 0, 1, 2, 3, 1, 0, 1, 2, 3 }, { 667, 50, 67, 67, 50, 100, 50, 67, 83 } }));

// Every colour depth of a cursor picture decodes to the same pixels, transparency included.
class PictureDepthTest : public testing::TestWithParam<int>
{
};

TEST_P(PictureDepthTest, DecodesPixelsAndMask)
{
    const QImage image = sample();
    const AniCursor cursor = AniReader::read(cursorFile(image, { 3, 2 }, GetParam()));
    ASSERT_TRUE(cursor.isValid()) << cursor.errorString.toStdString();
    ASSERT_EQ(cursor.frames.size(), 1);
    const QImage &decoded = cursor.frames[0].image;
    ASSERT_EQ(decoded.size(), image.size());
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb want = image.pixel(x, y);
            const QRgb got = decoded.pixel(x, y);
            ASSERT_EQ(qAlpha(got), qAlpha(want)) << x << "," << y;
            // Colour is compared only where the pixel is visible, since the colour stored under a
            // transparent pixel may differ between depths.
            if (qAlpha(want)) {
                ASSERT_EQ(got, want) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(cursor.frames[0].hotspot, QPoint(3, 2));
}

// The value 0 asks the helper for a PNG picture instead of a bitmap. A depth of 1 is missing
// because the sample has more than two colours; it has its own test below.
INSTANTIATE_TEST_SUITE_P(Depths, PictureDepthTest, testing::Values(4, 8, 24, 32, 0));

TEST(IconReader, OneBitPicturesUseTheirTwoColours)
{
    // Nine pixels at one bit each need a second byte in each row. Pixel 8 is the first bit of that
    // byte and pixel 7 the last of the one before, so the two checks in row 2 catch a slip at the
    // byte border.
    QImage image(9, 3, QImage::Format_ARGB32);
    image.fill(qRgb(0, 0, 0));
    image.setPixel(8, 2, qRgb(255, 255, 255));
    // Transparent black next to opaque black: only the mask can tell them apart.
    image.setPixel(4, 1, 0);
    const AniCursor cursor = AniReader::read(cursorFile(image, { 0, 0 }, 1));
    ASSERT_TRUE(cursor.isValid()) << cursor.errorString.toStdString();
    EXPECT_EQ(cursor.frames[0].image.pixel(8, 2), qRgb(255, 255, 255));
    EXPECT_EQ(cursor.frames[0].image.pixel(7, 2), qRgb(0, 0, 0));
    EXPECT_EQ(qAlpha(cursor.frames[0].image.pixel(4, 1)), 0);
}

TEST(IconReader, PicksThePictureNearestTheWantedSize)
{
    QImage small(16, 16, QImage::Format_ARGB32);
    small.fill(qRgb(255, 0, 0));
    const QImage right = solid(qRgb(0, 255, 0));
    QImage large(48, 48, QImage::Format_ARGB32);
    large.fill(qRgb(0, 0, 255));
    // The hotspots serve as labels. Two pictures have the same size and colour, and only {2, 2} or
    // {3, 3} tells which of them was taken.
    const QByteArray file
        = iconFile({ { iconPicture(small, 32), 16, 16, { 1, 1 } }, { iconPicture(right, 8), 32, 32, { 2, 2 } },
            { iconPicture(right, 32), 32, 32, { 3, 3 } }, { iconPicture(large, 32), 48, 48, { 4, 4 } } });
    // Nearest counts in both directions: 20 is 4 away from 16 but 12 from 32, so the smaller
    // picture wins, and 64 gets the largest there is.
    const struct
    {
        int preferred;
        QSize size;
        QPoint hotspot;
    } cases[] = { { 32, { 32, 32 }, { 3, 3 } }, { 16, { 16, 16 }, { 1, 1 } }, { 64, { 48, 48 }, { 4, 4 } },
        { 20, { 16, 16 }, { 1, 1 } } };
    for (const auto &c : cases) {
        const AniCursor cursor = AniReader::read(file, c.preferred);
        ASSERT_TRUE(cursor.isValid()) << c.preferred;
        EXPECT_EQ(cursor.frames[0].image.size(), c.size) << c.preferred;
        // Of the two 32 x 32 pictures the deeper one wins.
        EXPECT_EQ(cursor.frames[0].hotspot, c.hotspot) << c.preferred;
    }
}

TEST(IconReader, AnIconPointsWithItsCentre)
{
    const AniCursor cursor
        = AniReader::read(iconFile({ { iconPicture(solid(qRgb(1, 2, 3)), 32), 32, 32, {} } }, false));
    ASSERT_TRUE(cursor.isValid());
    // An icon file has no hotspot of its own, so the reader takes half of each side: 32 / 2 = 16.
    EXPECT_EQ(cursor.frames[0].hotspot, QPoint(16, 16));
}

TEST(AniReader, AFrameOfAnAnimatedCursorIsAPlainCursorFile)
{
    // The first "icon" chunk of a shipped cursor, taken out and read on its own.
    const QByteArray ani = dataFile(u"DOG.ani"_s);
    const qsizetype at = ani.indexOf("icon");
    // Without a match the position would be -1, and the length below would be read from the wrong
    // place.
    ASSERT_GE(at, 0);
    // A RIFF chunk is a four-letter name, a little-endian 32-bit length and then the data. The
    // length is thus at offset 4 and the cursor file starts at offset 8.
    const QByteArray icon = ani.mid(at + 8, qFromLittleEndian<quint32>(ani.constData() + at + 4));
    const AniCursor single = AniReader::read(icon);
    const AniCursor whole = AniReader::read(ani);
    ASSERT_TRUE(single.isValid()) << single.errorString.toStdString();
    ASSERT_EQ(single.frames.size(), 1);
    // A plain cursor still gets one step, so whoever plays the steps needs no special case for it.
    ASSERT_EQ(single.steps.size(), 1);
    EXPECT_EQ(single.frames[0].image, whole.frames[0].image);
    EXPECT_EQ(single.frames[0].hotspot, whole.frames[0].hotspot);
}

TEST(AniReader, StepsFollowTheSequenceAndRates)
{
    const QList<QByteArray> frames { cursorFile(solid(qRgb(255, 0, 0)), { 0, 0 }),
        cursorFile(solid(qRgb(0, 255, 0)), { 0, 0 }), cursorFile(solid(qRgb(0, 0, 255)), { 0, 0 }) };
    const struct
    {
        // Only printed in messages, so spaces are allowed here, unlike in the names of
        // parameterized tests.
        const char *name;
        // Holds frames, rates, sequence, default rate and step count, in this order. With a count
        // of 0, the cases expect a step for each sequence entry or, without a sequence, for each
        // frame.
        AniLayout layout;
        QList<int> stepFrames;
        QList<int> stepMs;
    } cases[] = {
        { "default rate for all", { frames, {}, {}, 6, 0 }, { 0, 1, 2 }, { 100, 100, 100 } },
        { "rates per step", { frames, { 60, 3, 0 }, {}, 6, 0 }, { 0, 1, 2 }, { 1000, 50, 17 } },
        { "sequence", { frames, { 1, 2, 3, 4 }, { 2, 0, 2, 1 }, 6, 0 }, { 2, 0, 2, 1 }, { 17, 33, 50, 67 } },
        { "sequence without rates", { frames, {}, { 1, 1 }, 12, 0 }, { 1, 1 }, { 200, 200 } },
        { "fewer steps than frames", { frames, {}, {}, 6, 2 }, { 0, 1 }, { 100, 100 } },
        { "more steps than frames without a sequence", { frames, {}, {}, 6, 5 }, { 0, 1, 2 }, { 100, 100, 100 } },
        { "rate list too short falls back to the default", { frames, { 1 }, {}, 6, 3 }, { 0, 1, 2 },
            { 100, 100, 100 } },
        { "a huge rate is capped", { frames, { 0xffffffffu, 1, 1 }, {}, 6, 0 }, { 0, 1, 2 },
            { AniReader::maxDisplayMs, 17, 17 } },
    };
    // A rate of 60 is 1000 ms and 3 is 50 ms; 0 is treated like 1 and gives 17 ms, so no step
    // lasts no time. A rate list shorter than the steps is dropped as a whole: with the single
    // rate 1, even the first step gets 100 ms from the default rate 6. The huge rate would be over
    // 71 billion ms, too much for an int, and is cut to maxDisplayMs.
    for (const auto &c : cases) {
        const AniCursor cursor = AniReader::read(aniFile(c.layout));
        ASSERT_TRUE(cursor.isValid()) << c.name << ": " << cursor.errorString.toStdString();
        QList<int> stepFrames;
        QList<int> stepMs;
        for (const AniCursor::Step &step : cursor.steps) {
            stepFrames.append(step.frame);
            stepMs.append(step.displayMs);
        }
        EXPECT_EQ(stepFrames, c.stepFrames) << c.name;
        EXPECT_EQ(stepMs, c.stepMs) << c.name;
        // All three frames are kept, even those that no step shows.
        EXPECT_EQ(cursor.frames.size(), 3) << c.name;
    }
}

TEST(AniReader, RejectsWhatIsNoCursor)
{
    const QList<QByteArray> frames { cursorFile(solid(qRgb(255, 0, 0)), { 0, 0 }) };
    QByteArray rawFrames = aniFile({ frames, {}, {}, 6, 0 });
    // Skips the 8 bytes of chunk name and length, then 32 bytes of header to its last field. The
    // flag sits in the lowest bit, and little-endian order puts that into the field's first byte.
    rawFrames[rawFrames.indexOf("anih") + 8 + 32] = 0; // the "frames are icons" flag
    // Offset 20 in an animated file is where the header data starts: 12 bytes for "RIFF", size and
    // "ACON", then 8 for the "anih" name and length. The header is 36 bytes long, and its frame
    // count is at 4, so writing 2 there promises one frame more than the file has.
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        { "empty", {} },
        { "text", "hello, world" },
        { "a RIFF file of another form", list("RIFF", "WAVE", { chunk("fmt ", QByteArray(16, '\0')) }) },
        { "no header", list("RIFF", "ACON", { list("LIST", "fram", { chunk("icon", frames[0]) }) }) },
        { "no frames", list("RIFF", "ACON", { chunk("anih", aniFile({ frames, {}, {}, 6, 0 }).mid(20, 36)) }) },
        { "sequence names a missing frame", aniFile({ frames, {}, { 0, 1 }, 6, 0 }) },
        { "fewer frames than the header says", aniFile({ frames, {}, {}, 6, 0 }).replace(20 + 4, 1, "\x02", 1) },
        { "a frame that is no cursor", aniFile({ { QByteArray("not a cursor") }, {}, {}, 6, 0 }) },
        { "raw bitmap frames", rawFrames },
    };
    for (const auto &c : cases) {
        const AniCursor cursor = AniReader::read(c.bytes);
        EXPECT_FALSE(cursor.isValid()) << c.name;
        EXPECT_FALSE(cursor.errorString.isEmpty()) << c.name;
        // A failed read must not hand out the frames it had decoded before the error.
        EXPECT_TRUE(cursor.frames.isEmpty()) << c.name;
    }
}

TEST(AniReader, ReadsFilesAndReportsMissingOnes)
{
    const AniCursor shipped = AniReader::readFile(QStringLiteral(GRUMBEX_DATA_DIR "/Hand.ani"));
    EXPECT_TRUE(shipped.isValid());
    const AniCursor missing = AniReader::readFile(QStringLiteral(GRUMBEX_DATA_DIR "/no such cursor.ani"));
    EXPECT_FALSE(missing.isValid());
    // The message has to name the file, so that a user can tell which one is missing.
    EXPECT_TRUE(missing.errorString.contains(u"no such cursor.ani"_s)) << missing.errorString.toStdString();
}

TEST(AniReader, LimitsTheMemoryOfAllFrames)
{
    // A plain 256 x 256 picture packs into a few hundred bytes of PNG, but unpacks to 256 KB.
    QImage large(256, 256, QImage::Format_ARGB32);
    large.fill(qRgb(9, 9, 9));
    const QByteArray frame = iconFile({ { iconPicture(large, 0), 256, 256, { 0, 0 } } });
    // The division rounds down, so this many frames fit within the limit and one more exceeds it.
    // The limit counts unpacked pixels over all frames, as the packed size says little about the
    // memory needed.
    const int fitting = int(AniReader::maxTotalPixels / (256 * 256));
    const AniCursor allowed = AniReader::read(aniFile({ QList<QByteArray>(fitting, frame), {}, {}, 6, 0 }));
    EXPECT_TRUE(allowed.isValid()) << allowed.errorString.toStdString();
    const AniCursor tooMany = AniReader::read(aniFile({ QList<QByteArray>(fitting + 1, frame), {}, {}, 6, 0 }));
    EXPECT_FALSE(tooMany.isValid());
    EXPECT_TRUE(tooMany.frames.isEmpty());
}
