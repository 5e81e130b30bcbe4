/*
 * Feeds damaged copies of good cursor, clip and help files to their readers, and checks which of
 * them load and that each result is consistent. The damage is a cut at some length, random changes
 * from a fixed seed, or a huge or forbidden number written over one header field. Cursors and
 * clips are damaged and read in memory, while a damaged help file is first written to a temporary
 * folder because ChmFile opens a path. Places to overwrite come from a search for a chunk id, or
 * from the help file library itself.
 */
#include "QtPrinters.h"
#include "platform/media/AniReader.h"
#include "platform/media/AviReader.h"
#include "platform/media/ChmFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <random>

#include <chm_lib.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A file that cannot be opened gives an empty array, so a caller has to check for that before it
// trusts a loop over the bytes.
QByteArray dataFile(const char *name)
{
    QFile file(QStringLiteral(GRUMBEX_DATA_DIR) + u'/' + QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What every result must satisfy, loaded or not: a loaded cursor has frames of sane size, steps
// that name its frames and show them for a positive time; a failed one has a reason and nothing else.
void expectConsistent(const AniCursor &cursor, const std::string &what)
{
    if (!cursor.isValid()) {
        EXPECT_FALSE(cursor.errorString.isEmpty()) << what;
        EXPECT_TRUE(cursor.frames.isEmpty()) << what;
        return;
    }
    for (const CursorFrame &frame : cursor.frames) {
        ASSERT_FALSE(frame.image.isNull()) << what;
        EXPECT_LE(frame.image.width(), IconReader::maxSide) << what;
        EXPECT_LE(frame.image.height(), IconReader::maxSide) << what;
        // The hotspot has to be a pixel of the image: for 32 by 32, (31, 31) passes and (32, 32)
        // does not.
        EXPECT_TRUE(frame.image.rect().contains(frame.hotspot)) << what;
    }
    for (const AniCursor::Step &step : cursor.steps) {
        EXPECT_GE(step.frame, 0) << what;
        EXPECT_LT(step.frame, cursor.frames.size()) << what;
        // A single step has nothing to change to, so its time may be 0. With more steps, a time of
        // 0 or less would give the animation no pace.
        if (cursor.steps.size() > 1) {
            EXPECT_GT(step.displayMs, 0) << what;
        }
    }
}

// The same contract for clips: a failed one has a reason and no frames, a loaded one has a
// positive interval and frames that all have the size of the clip.
void expectConsistent(const AviClip &clip, const std::string &what)
{
    if (!clip.isValid()) {
        EXPECT_FALSE(clip.errorString.isEmpty()) << what;
        EXPECT_TRUE(clip.frames.isEmpty()) << what;
        return;
    }
    EXPECT_GT(clip.frameIntervalMs, 0) << what;
    for (const QImage &frame : clip.frames)
        ASSERT_EQ(frame.size(), clip.size) << what;
}

// Offset of the payload of the first chunk with the code.
qsizetype payloadOf(const QByteArray &file, const char *id)
{
    // This searches the bytes and does not walk the chunks, so the id must not occur earlier in
    // the file by chance. The 8 skips the id and the size, four bytes each: an id at 12 has its
    // payload at 20.
    const qsizetype at = file.indexOf(id);
    return at < 0 ? -1 : at + 8;
}

// Overwrites four bytes in a copy. A place that is not wholly inside the file gives an empty
// array, which the tests reject before they read it, so a wrong offset does not pass as a damaged
// file.
QByteArray with32(QByteArray file, qsizetype offset, quint32 value)
{
    if (offset < 0 || offset + 4 > file.size())
        return {};
    // The parameter shares its bytes with the caller's array until data() detaches it, so the good
    // file stays as it was for the next case.
    qToLittleEndian(value, file.data() + offset);
    return file;
}

} // namespace

TEST(DamagedFiles, CutCursorsDoNotLoad)
{
    for (const char *name : { "Cursor.ani", "DOG.ani", "Hand.ani" }) {
        const QByteArray whole = dataFile(name);
        // With an empty array the loop below would run zero times and the test would pass without
        // reading anything.
        ASSERT_FALSE(whole.isEmpty()) << name;
        for (qsizetype length = 0; length < whole.size(); ++length) {
            const AniCursor cursor = AniReader::read(whole.left(length));
            // The frame list comes last, so any cut takes a piece of a frame.
            ASSERT_FALSE(cursor.isValid()) << name << " cut to " << length;
            ASSERT_FALSE(cursor.errorString.isEmpty()) << name << " cut to " << length;
        }
    }
}

TEST(DamagedFiles, CutClipsLoadOnlyWithAllTheirFrames)
{
    const QByteArray whole = dataFile("E-mail.avi");
    // The index after the frame list is not needed.
    const qsizetype framesEnd = whole.indexOf("idx1");
    // Without an index indexOf() gives -1, and then every length, even 0, would be expected to
    // load.
    ASSERT_GT(framesEnd, 0);
    for (qsizetype length = 0; length < whole.size(); ++length) {
        const AviClip clip = AviReader::read(whole.left(length));
        // A cut exactly at framesEnd drops the index and keeps all frames, so that length already
        // belongs to the clips that load.
        if (length < framesEnd) {
            ASSERT_FALSE(clip.isValid()) << "cut to " << length;
            ASSERT_FALSE(clip.errorString.isEmpty()) << "cut to " << length;
        } else {
            ASSERT_TRUE(clip.isValid()) << "cut to " << length << ": " << clip.errorString.toStdString();
            ASSERT_EQ(clip.frames.size(), 10) << "cut to " << length;
        }
    }
}

TEST(DamagedFiles, FlippedBitsGiveAConsistentResult)
{
    // The seed is fixed so that a failing round comes back on the next run. The four files share
    // the generator, so the damage in a round also depends on the rounds and files before it.
    std::mt19937 random(20240611);
    for (const char *name : { "Cursor.ani", "DOG.ani", "Hand.ani", "E-mail.avi" }) {
        const QByteArray whole = dataFile(name);
        const bool isClip = QByteArray(name).endsWith(".avi");
        std::uniform_int_distribution<qsizetype> position(0, whole.size() - 1);
        std::uniform_int_distribution<int> bit(0, 7);
        for (int round = 0; round < 1500; ++round) {
            QByteArray damaged = whole;
            // One to three flipped bits, with the headers at the start hit more often.
            const int flips = 1 + round % 3;
            for (int i = 0; i < flips; ++i) {
                // Odd rounds hit any byte of the file, even rounds one of the first 256.
                const qsizetype at = round % 2 ? position(random) : position(random) % 256;
                // The same bit may be drawn twice and flip back, and a flip in pixel data may do
                // no harm. That is why the rounds check for consistency and do not expect a
                // failure.
                damaged[at] = char(damaged[at] ^ (1 << bit(random)));
            }
            const std::string what = std::string(name) + " round " + std::to_string(round);
            if (isClip)
                expectConsistent(AviReader::read(damaged), what);
            else
                expectConsistent(AniReader::read(damaged), what);
            // A failed ASSERT inside expectConsistent() returns from that function alone, so the
            // loop has to stop itself.
            if (testing::Test::HasFatalFailure())
                return;
        }
    }
}

TEST(DamagedFiles, HugeNumbersInCursorHeaders)
{
    const QByteArray dog = dataFile("DOG.ani");
    const qsizetype header = payloadOf(dog, "anih");
    const qsizetype rates = payloadOf(dog, "rate");
    const qsizetype icon = payloadOf(dog, "icon");
    // The picture offset is the last field of the 16-byte directory entry, which follows the
    // 6-byte icon header. It counts from the start of the icon, so with one entry it is normally
    // 22.
    const qsizetype picture = icon + qFromLittleEndian<quint32>(dog.constData() + icon + 6 + 12);
    const QByteArray withSequence = dataFile("Hand.ani");
    const qsizetype sequence = payloadOf(withSequence, "seq ");
    // Offsets count from a payload, so header - 4 is the size field of the chunk and header + 4
    // the second number in it. For a list the size stands just before its type, hence the - 4 from
    // "fram". The value 0x80000000 is the most negative 32-bit number when read as signed.
    const struct
    {
        const char *name;
        QByteArray bytes;
        // True for a field whose bad value must not stop the file from loading, false for one that
        // must be refused.
        bool loads;
    } cases[] = {
        { "file size", with32(dog, 4, 0xffffffffu), true },
        { "header size", with32(dog, header - 4, 0xfffffff0u), false },
        { "frame count", with32(dog, header + 4, 0xffffffffu), false },
        { "frame count just over the limit", with32(dog, header + 4, AniReader::maxFrames + 1), false },
        { "step count", with32(dog, header + 8, 0xffffffffu), false },
        { "default rate", with32(dog, header + 28, 0xffffffffu), true },
        { "rate", with32(dog, rates, 0xffffffffu), true },
        { "frame number in the sequence", with32(withSequence, sequence + 8, 0xffffffffu), false },
        { "picture count", with32(dog, icon + 4, 0xffffffffu), false },
        { "picture size", with32(dog, icon + 6 + 8, 0xffffffffu), false },
        { "picture offset", with32(dog, icon + 6 + 12, 0xffffffffu), false },
        { "picture header size", with32(dog, picture, 0xffffffffu), false },
        { "picture width", with32(dog, picture + 4, 0x7fffffffu), false },
        { "negative picture width", with32(dog, picture + 4, 0x80000000u), false },
        { "picture height", with32(dog, picture + 8, 0x7fffffffu), false },
        { "picture colour count", with32(dog, picture + 32, 0xffffffffu), true },
        { "frame list size", with32(dog, dog.indexOf("fram") - 4, 0xfffffff0u), false },
    };
    for (const auto &c : cases) {
        ASSERT_FALSE(c.bytes.isEmpty()) << c.name;
        const AniCursor cursor = AniReader::read(c.bytes);
        EXPECT_EQ(cursor.isValid(), c.loads) << c.name << ": " << cursor.errorString.toStdString();
        // This matters for the cases that load too: a huge rate must still come out as a positive
        // time in a cursor of several steps, so an overflow to a negative number shows here.
        expectConsistent(cursor, c.name);
    }
}

TEST(DamagedFiles, HugeNumbersInClipHeaders)
{
    const QByteArray clip = dataFile("E-mail.avi");
    const qsizetype main = payloadOf(clip, "avih");
    const qsizetype stream = payloadOf(clip, "strh");
    const qsizetype format = payloadOf(clip, "strf");
    const qsizetype firstFrame = payloadOf(clip, "00dc");
    // The width in the main header may be nonsense, but the one in the stream format may not. The
    // frame time case changes two fields: with a scale of 0 the stream gives no usable time, and
    // the main header then offers a huge one. The clip must still load with a positive interval.
    const struct
    {
        const char *name;
        QByteArray bytes;
        bool loads;
    } cases[] = {
        { "file size", with32(clip, 4, 0xffffffffu), true },
        { "total frames", with32(clip, main + 16, 0xffffffffu), true },
        { "width in the main header", with32(clip, main + 32, 0xffffffffu), true },
        { "frame time", with32(with32(clip, stream + 20, 0), main, 0xffffffffu), true },
        { "stream rate", with32(clip, stream + 24, 0xffffffffu), true },
        { "stream header size", with32(clip, stream - 4, 0xfffffff0u), false },
        { "format size", with32(clip, format - 4, 0xfffffff0u), false },
        { "width", with32(clip, format + 4, 0x7fffffffu), false },
        { "height", with32(clip, format + 8, 0x7fffffffu), false },
        { "most negative height", with32(clip, format + 8, 0x80000000u), false },
        { "colour count", with32(clip, format + 32, 0xffffffffu), true },
        { "header size inside the format", with32(clip, format, 0xffffffffu), true },
        { "frame size", with32(clip, firstFrame - 4, 0xfffffff0u), false },
        { "frame list size", with32(clip, clip.indexOf("movi") - 4, 0xfffffff0u), false },
    };
    for (const auto &c : cases) {
        ASSERT_FALSE(c.bytes.isEmpty()) << c.name;
        const AviClip read = AviReader::read(c.bytes);
        EXPECT_EQ(read.isValid(), c.loads) << c.name << ": " << read.errorString.toStdString();
        expectConsistent(read, c.name);
    }
}

TEST(DamagedFiles, CutAndFlippedHelpFilesAreReadSafely)
{
    QFile source(QStringLiteral(GRUMBEX_DATA_DIR "/Help/Grumbex.chm"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray whole = source.readAll();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::mt19937 random(7);
    std::uniform_int_distribution<qsizetype> position(0, whole.size() - 1);
    // Counts the files that open, because a reader that refused everything would pass all the
    // other checks.
    int opened = 0;
    for (int round = 0; round < 120; ++round) {
        // Rounds 0 to 59 cut the file to round/60 of its size, from nothing through half at round
        // 30. Multiplying before dividing matters, as round / 60 alone would be 0. Later rounds
        // keep the length and replace one byte.
        QByteArray damaged = round < 60 ? whole.left(whole.size() * round / 60) : whole;
        if (round >= 60)
            damaged[position(random)] = char(random());
        const QString path = dir.filePath(u"damaged%1.chm"_s.arg(round));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
        // The bytes have to be on disk before ChmFile opens the same path.
        file.close();

        ChmFile chm;
        if (!chm.open(path)) {
            EXPECT_FALSE(chm.errorString().isEmpty());
            continue;
        }
        ++opened;
        for (const QString &object : { u"/Index.htm"_s, u"/img/letter.png"_s, u"/#SYSTEM"_s }) {
            // A file that opens may still have damage in the object itself, so a failed read is
            // fine as long as it gives a reason. The content is not compared.
            const std::optional<QByteArray> bytes = chm.read(object);
            if (bytes) {
                EXPECT_LE(bytes->size(), ChmFile::maxObjectSize);
            } else {
                EXPECT_FALSE(chm.errorString().isEmpty());
            }
        }
    }
    EXPECT_GT(opened, 0);
}

namespace {

// Where the help file library finds an object of the uncompressed section: its offset in the file.
qsizetype uncompressedOffset(const QString &path, const QByteArray &file, const char *object)
{
    chmFile *chm = chm_open(QFile::encodeName(path).constData());
    if (!chm)
        return -1;
    chmUnitInfo info {};
    // An object in the compressed section has no bytes of its own at a plain offset, so it counts
    // as not found.
    const bool found = chm_resolve_object(chm, object, &info) == CHM_RESOLVE_SUCCESS && info.space == CHM_UNCOMPRESSED;
    chm_close(chm);
    // The content of the uncompressed section starts where the file header says.
    return found ? qsizetype(qFromLittleEndian<quint64>(file.constData() + 0x58) + info.start) : -1;
}

} // namespace

// open() itself has to refuse these files, before an object is read from them.
TEST(DamagedFiles, HelpFilesTheLibraryCouldCrashOnAreRefused)
{
    const QString helpPath = QStringLiteral(GRUMBEX_DATA_DIR "/Help/Grumbex.chm");
    QFile source(helpPath);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray help = source.readAll();
    const qsizetype control = uncompressedOffset(helpPath, help, "::DataSpace/Storage/MSCompressed/ControlData");
    const qsizetype table = uncompressedOffset(helpPath, help,
        "::DataSpace/Storage/MSCompressed/Transform/{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/InstanceData/ResetTable");
    ASSERT_GT(control, 0);
    ASSERT_GT(table, 0);
    // Proves that the computed offset really points at the control data. Otherwise the cases below
    // would overwrite unrelated bytes.
    ASSERT_EQ(help.mid(control + 4, 4), "LZXC");
    const qsizetype directory = qsizetype(qFromLittleEndian<quint64>(help.constData() + 0x48));

    // Some cases need two writes or an odd place. With version 2 the library counts the window in
    // units of 0x8000 bytes, so 0x80 means 4 MiB. The block size is a 64-bit number and both
    // halves are cleared. The signature case leaves "LZKX" where "LZXC" was. 0x4c is the upper
    // half of the 64-bit directory offset at 0x48. The first chunk follows the 0x54 bytes of the
    // directory header, and its free space follows a 4-byte signature.
    const struct
    {
        const char *name;
        QByteArray bytes;
        bool opens;
    } cases[] = {
        { "as built", help, true },
        { "window size 0", with32(help, control + 16, 0), false },
        { "window size too large", with32(with32(help, control + 8, 2), control + 16, 0x80), false },
        { "window size not a power of two", with32(help, control + 16, 3), false },
        { "reset interval 0", with32(help, control + 12, 0), false },
        { "no windows per reset", with32(help, control + 20, 0), false },
        { "control data signature", with32(help, control + 4, 0x584b5a4c), false },
        { "control data version", with32(help, control + 8, 7), false },
        { "reset table block size 0", with32(with32(help, table + 32, 0), table + 36, 0), false },
        { "reset table version", with32(help, table, 3), false },
        { "reset table entries", with32(help, table + 4, 0xffffffffu), false },
        { "directory offset", with32(help, 0x4c, 0x7fffffff), false },
        { "directory chunk size", with32(help, directory + 0x10, 0xffffffffu), false },
        { "directory chunk count", with32(help, directory + 0x2c, 0x10000), false },
        { "directory root", with32(help, directory + 0x1c, 5), false },
        { "free space of the first chunk", with32(help, directory + 0x54 + 4, 0xfffffff0u), false },
        { "file header version", with32(help, 4, 9), false },
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The untouched file goes the same way through the temporary folder, so a refusal of another
    // case comes from its changed field and not from the copying.
    for (const auto &c : cases) {
        ASSERT_FALSE(c.bytes.isEmpty()) << c.name;
        // The case name becomes the file name, so it has to be unique and valid as one.
        const QString path = dir.filePath(QString::fromLatin1(c.name) + u".chm"_s);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        ChmFile chm;
        EXPECT_EQ(chm.open(path), c.opens) << c.name << ": " << chm.errorString().toStdString();
        if (c.opens) {
            EXPECT_TRUE(chm.read(u"/Index.htm"_s)) << c.name;
        }
    }
}
