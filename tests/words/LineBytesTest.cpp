/*
 * Feeds raw file bytes to LineBytes and checks lookup and editing against them. Lookup compares
 * whole lines without regard to case, from a given line index, and stops at a NUL byte. Edits come
 * back as a LineFileEdit, which holds the bytes before and after and, where one block was inserted
 * or cut out, its place and size. The edit rows below are run through a single parameterized test,
 * so a new kind of edit needs a row rather than a new test.
 */
#include "words/LineBytes.h"
#include "QtPrinters.h"
#include "platform/Cp1251.h"
#include "platform/TextCompare.h"
#include "words/LineFile.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(LineBytes, FindsLinesAsTheCaseInsensitiveComparisonOfTheirTexts)
{
    // Every pair of bytes, each as a line of one character: the line is found exactly when its
    // decoded text equals the other's without regard to case.
    for (int a = 1; a < 256; ++a) {
        // As a line of one character these two bytes would be line ends and leave no such text to
        // find. They are still looked up through `b`, where no line may match them.
        if (a == '\r' || a == '\n')
            continue;
        const LineBytes file(QByteArray(1, char(a)) + "\r\n");
        for (int b = 1; b < 256; ++b) {
            // Has to be a named variable, since the QStringView below points at it instead of
            // copying it.
            const QChar text(Cp1251::table()[size_t(b)]);
            const bool same = TextCompare::sameText(QStringView(&text, 1), QString(QChar(Cp1251::table()[size_t(a)])));
            ASSERT_EQ(file.find(QStringView(&text, 1)).has_value(), same) << a << " " << b;
        }
    }
}

TEST(LineBytes, FindsTheFirstEqualLineFromTheIndexOn)
{
    const LineBytes file(LineFile::join({ u"Прикольные"_s, u"11Хрюк"_s, u"11хрюк"_s, u"11хрюкало"_s, u""_s }));
    const std::optional<LineBytes::Line> line = file.find(u"11ХРЮК"_s, 1);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->index, 1);
    EXPECT_EQ(file.find(u"11хрюк"_s, 2)->index, 2);
    EXPECT_EQ(file.find(u"прикольные"_s)->index, 0);
    EXPECT_FALSE(file.find(u"прикольные"_s, 1));
    EXPECT_EQ(file.find(u""_s)->index, 4);
    EXPECT_FALSE(file.find(u"11хрю"_s));
    // The emoji has no byte in Windows-1251, so the text can equal no line. It must not match on
    // the part before it.
    EXPECT_FALSE(file.find(u"11хрюк😀"_s));
}

TEST(LineBytes, TextEndsAtANul)
{
    // The length is given because a plain C string would end at the NUL. The 8 bytes hold the
    // lines "a" and "b"; the "c" lies behind the NUL and is no part of the text.
    const LineBytes file(QByteArray("a\r\nb\0c\r\n", 8));
    EXPECT_TRUE(file.hasNul());
    EXPECT_FALSE(file.isCanonical());
    EXPECT_FALSE(file.find(u"c"_s));
    EXPECT_EQ(file.find(u"b"_s)->index, 1);
}

struct EditCase
{
    const char *name;
    QByteArray before;
    // Appends the line when it is set, else removes the line of the index.
    std::optional<QString> appended;
    // Counted from 0, so 0 is the first line. Not read in the rows that append.
    qsizetype removed;
    QByteArray after;
    // Where the bytes changed in place, or -1 when the file was written in another form.
    qsizetype at;
};

class LineBytesEdit : public testing::TestWithParam<EditCase>
{
};

TEST_P(LineBytesEdit, WritesEveryLineWithCrLfAndSaysWhereItChanged)
{
    const EditCase &c = GetParam();
    const LineBytes file(c.before);
    LineFileEdit edit;
    if (c.appended) {
        edit = file.appending(*c.appended);
    } else {
        // Walks to the line through firstLine and lineAfter, since removing takes a Line and not
        // an index. A row whose index lies beyond the last line fails at the assertion.
        std::optional<LineBytes::Line> line = file.firstLine();
        while (line && line->index < c.removed)
            line = file.lineAfter(*line);
        ASSERT_TRUE(line);
        edit = file.removing(*line);
    }
    EXPECT_EQ(edit.kind, c.appended ? LineFileEdit::Kind::Appended : LineFileEdit::Kind::Removed);
    EXPECT_EQ(edit.before, c.before);
    EXPECT_EQ(edit.after, c.after);
    EXPECT_EQ(edit.at, c.at);
    // An edit in place is one block of `size` bytes at `at`, present in the longer file and absent
    // from the shorter. In RemoveFromTheMiddle the block "11a\r\n" is 5 bytes at 6: bytes 0 to 5
    // joined with those from 11 on give the 11 bytes left of 16.
    if (edit.at >= 0) {
        const QByteArray &longer = c.appended ? edit.after : edit.before;
        const QByteArray &shorter = c.appended ? edit.before : edit.after;
        EXPECT_EQ(longer.size() - edit.size, shorter.size());
        EXPECT_EQ(longer.first(edit.at) + longer.sliced(edit.at + edit.size), shorter);
    }
}

// The byte 0x98 has no character in Windows-1251 and must come through an append unchanged.
// Missing or lone line ends give -1 because they are turned into CR LF too, so more than one place
// changes.
INSTANTIATE_TEST_SUITE_P(Cases, LineBytesEdit,
    testing::Values(EditCase { "AppendToEmpty", QByteArray(), u"мертвец"_s, 0, "\xec\xe5\xf0\xf2\xe2\xe5\xf6\r\n", 0 },
        EditCase { "AppendAtTheEnd", "name\r\n11a\r\n", u"11b"_s, 0, "name\r\n11a\r\n11b\r\n", 11 },
        EditCase { "AppendAfterALastLineWithoutEnd", "name\r\n11a", u"11b"_s, 0, "name\r\n11a\r\n11b\r\n", -1 },
        EditCase { "AppendToLoneLineEnds", "name\n11a\r11c\r\n", u"11b"_s, 0, "name\r\n11a\r\n11c\r\n11b\r\n", -1 },
        EditCase {
            "AppendKeepsBytesTheCodePageLacks", "name\r\n11\x98\r\n", u"11b"_s, 0, "name\r\n11\x98\r\n11b\r\n", 11 },
        EditCase { "RemoveFromTheMiddle", "name\r\n11a\r\n11b\r\n", std::nullopt, 1, "name\r\n11b\r\n", 6 },
        EditCase { "RemoveTheLast", "name\r\n11a\r\n11b\r\n", std::nullopt, 2, "name\r\n11a\r\n", 11 },
        EditCase { "RemoveAnEmptyLine", "name\r\n\r\n11b\r\n", std::nullopt, 1, "name\r\n11b\r\n", 6 },
        EditCase { "RemoveFromLoneLineEnds", "name\n11a\n\r11b", std::nullopt, 1, "name\r\n\r\n11b\r\n", -1 }),
    [](const testing::TestParamInfo<EditCase> &row) { return std::string(row.param.name); });

} // namespace
