/*
 * Checks the way from a file's bytes to its lines and back. The split and join tests work on bytes
 * in memory, while the others go through real files, mostly in a TestFolder of their own. Reading
 * is tried whole, by first line and into memory the caller supplies, and failures to open, read or
 * write are expected as GrumbexError. The last two tests use files under /proc, so they need
 * Linux.
 */
#include "words/LineFile.h"
#include "QtPrinters.h"
#include "TestFolder.h"
#include "platform/GrumbexError.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// `bytes` is built with an explicit length where it contains a NUL, or the literal would be cut
// there before split sees it.
struct SplitCase
{
    const char *name;
    QByteArray bytes;
    QStringList lines;
};

class LineFileSplit : public testing::TestWithParam<SplitCase>
{
};

TEST_P(LineFileSplit, SplitsAtEveryKindOfLineEnd)
{
    EXPECT_EQ(LineFile::split(GetParam().bytes), GetParam().lines);
}

// CR followed by LF is one line end, and any other CR or LF is one by itself. In "a\r\r\nb" the
// first CR stands alone and the second pairs with the LF, which gives "a", "" and "b". A NUL as
// the first byte leaves no lines at all, not one empty line.
INSTANTIATE_TEST_SUITE_P(Cases, LineFileSplit,
    testing::Values(SplitCase { "Empty", QByteArray(), {} },
        SplitCase { "CrLfThenEmptyLine", QByteArray("a\r\n\r\nb"), { u"a"_s, u""_s, u"b"_s } },
        SplitCase { "LfCrIsTwoLineEnds", QByteArray("a\n\rb"), { u"a"_s, u""_s, u"b"_s } },
        SplitCase { "LoneCrAndLoneLf", QByteArray("a\rb\nc"), { u"a"_s, u"b"_s, u"c"_s } },
        SplitCase { "FinalLineEndAddsNoLine", QByteArray("a\r\n"), { u"a"_s } },
        SplitCase { "LastLineWithoutLineEnd", QByteArray("a\r\nb"), { u"a"_s, u"b"_s } },
        SplitCase { "OnlyALineEnd", QByteArray("\r\n"), { u""_s } },
        SplitCase { "CrBeforeCrLf", QByteArray("a\r\r\nb"), { u"a"_s, u""_s, u"b"_s } },
        SplitCase { "NothingTrimmed", QByteArray("  a \t\r\n b "), { u"  a \t"_s, u" b "_s } },
        SplitCase { "NulEndsTheText", QByteArray("a\r\nb\0c\r\nd", 10), { u"a"_s, u"b"_s } },
        SplitCase { "NulFirst", QByteArray("\0a", 2), {} },
        SplitCase { "WindowsCyrillic", QByteArray("\xcf\xf0\xe8\xea\xee\xeb\xfc\xed\xfb\xe5\r\n11\xb8\xe6"),
            { u"Прикольные"_s, u"11ёж"_s } }),
    [](const testing::TestParamInfo<SplitCase> &row) { return std::string(row.param.name); });

TEST(LineFile, JoinEndsEveryLineWithCrLf)
{
    // An empty line is written as a bare CR LF, and the last line gets its end as well. No lines
    // give no bytes, which split in turn reads as no lines.
    EXPECT_EQ(LineFile::join({ u"a"_s, u""_s, u"Ёж"_s }), QByteArray("a\r\n\r\n\xa8\xe6\r\n"));
    EXPECT_EQ(LineFile::join({}), QByteArray());
}

TEST(LineFile, WritingBackTurnsEveryLineEndIntoCrLf)
{
    TestFolder folder;
    folder.writeBytes(u"a.txt"_s, "one\ntwo\rthree");
    // The argument is loaded in full before save starts, so reading and writing the same path do
    // not overlap. "three" had no line end and gains one.
    LineFile::save(folder.path(u"a.txt"_s), LineFile::load(folder.path(u"a.txt"_s)));
    EXPECT_EQ(folder.readBytes(u"a.txt"_s), QByteArray("one\r\ntwo\r\nthree\r\n"));
}

TEST(LineFile, MissingFileCannotBeOpened)
{
    TestFolder folder;
    const QString path = folder.path(u"missing.txt"_s);
    // FAIL returns from the test when load does not throw, so the checks below are reached through
    // the catch.
    try {
        LineFile::load(path);
        FAIL() << "no error";
    } catch (const GrumbexError &error) {
        EXPECT_EQ(error.text(), u"Cannot open file "_s + path);
    }
    // A missing file counts as one without lines here, whereas load throws for the same path.
    EXPECT_TRUE(LineFile::loadIfExists(path).isEmpty());
    EXPECT_FALSE(folder.exists(u"missing.txt"_s)) << "reading never creates the file";
}

TEST(LineFile, FailedWriteReportsTheFileAndKeepsWhatWasThere)
{
    TestFolder folder;
    // A regular file named like the folder makes creating BD/1.txt fail whatever rights the user
    // has, which a write-protected folder would not do for root.
    folder.writeBytes(u"BD"_s, "a file standing where a folder should be");
    const QString path = folder.path(u"BD/1.txt"_s);
    try {
        LineFile::save(path, { u"x"_s });
        FAIL() << "no error";
    } catch (const GrumbexError &error) {
        EXPECT_EQ(error.text(), u"Cannot create file "_s + path);
    }
    EXPECT_EQ(folder.readBytes(u"BD"_s), QByteArray("a file standing where a folder should be"));
}

TEST(LineFile, FirstLineIsReadWithoutTheRest)
{
    TestFolder folder;
    // Long enough to show that the first line is not cut at some short length.
    const QByteArray longName(2000, 'x');
    const struct
    {
        QByteArray bytes;
        // std::nullopt stands for a file with no first line, either empty or starting with a NUL.
        // A file that starts with a line end does have one, the empty string.
        std::optional<QString> firstLine;
    } cases[] = {
        { QByteArray(), std::nullopt },
        { QByteArray("\0name", 5), std::nullopt },
        { QByteArray("\r\nword"), u""_s },
        { QByteArray("11\xd0\xf3\xe3\xe0\xed\xfc\n12x"), u"11Ругань"_s },
        { longName + "\r\nrest", QString::fromLatin1(longName) },
        { QByteArray("only"), u"only"_s },
    };
    for (const auto &c : cases) {
        // Every case writes over the same file, so a long content is followed by a short one and
        // nothing of it may remain.
        folder.writeBytes(u"f.txt"_s, c.bytes);
        EXPECT_EQ(LineFile::loadFirstLine(folder.path(u"f.txt"_s)), c.firstLine) << c.bytes.left(20).toStdString();
    }
}

TEST(LineFile, ReadIntoTheCallersMemoryOrItsOwn)
{
    TestFolder folder;
    const QByteArray bytes = "Name\r\n11word\r\n";
    folder.writeBytes(u"f.txt"_s, bytes);
    char buffer[64] = {};
    // A value no size can have, so the check below also proves that the callback was called.
    qsizetype asked = -1;
    QByteArray held;
    // The callback gets the number of bytes wanted and returns where to put them. The file has 14
    // bytes, so 15 are asked for and fit into the 64 of the buffer.
    const QByteArrayView placed = LineFile::readBytes(
        folder.path(u"f.txt"_s), nullptr,
        [&](qsizetype size) {
            asked = size;
            return buffer;
        },
        held);
    // Room for a byte more, which shows the file's end in the same read.
    EXPECT_EQ(asked, bytes.size() + 1);
    EXPECT_EQ(placed.data(), buffer);
    EXPECT_EQ(placed, bytes);
    EXPECT_TRUE(held.isEmpty());

    // A callback that returns null makes readBytes keep the bytes in `held`. The returned view
    // points into it and is valid only while `held` lives and stays unchanged.
    const QByteArrayView own = LineFile::readBytes(
        folder.path(u"f.txt"_s), nullptr, [](qsizetype) { return nullptr; }, held);
    EXPECT_EQ(own.data(), held.constData());
    EXPECT_EQ(own, bytes);
}

TEST(LineFile, AFileLongerThanItsSizeWhenOpenedIsReadWhole)
{
    // The system's files report no size and have lines all the same.
    const QString path = u"/proc/self/status"_s;
    // Smaller than the file but enough for what is asked for, which follows the reported size. The
    // callback returns it without looking at the size.
    char buffer[16] = {};
    QByteArray held;
    const QByteArrayView bytes = LineFile::readBytes(
        path, nullptr, [&](qsizetype) { return buffer; }, held);
    EXPECT_TRUE(bytes.startsWith("Name:"));
    // The content outgrew the caller's buffer, so the view has to refer to `held`, with the
    // beginning of the file still in place.
    EXPECT_EQ(bytes.data(), held.constData());
    EXPECT_TRUE(LineFile::readBytes(path).startsWith("Name:"));
}

TEST(LineFile, FileThatFailsToReadIsAnErrorNotAFileWithoutLines)
{
    // This process's memory, read from address 0: it opens as a regular file and fails to read.
    const QString path = u"/proc/self/mem"_s;
    // Opening succeeds and the read itself fails. Taken for the end of the file, that would give
    // std::nullopt here and no bytes below.
    EXPECT_THROW(LineFile::loadFirstLine(path), GrumbexError);
    EXPECT_THROW(LineFile::readBytes(path), GrumbexError);
}

} // namespace
