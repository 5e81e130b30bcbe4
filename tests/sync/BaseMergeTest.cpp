#include "QtPrinters.h"
#include "platform/Cp1251.h"
#include "sync/SyncExchange.h"
#include "words/LineFile.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct MergeCase
{
    const char *name;
    QByteArray mine;
    QByteArray theirs;
};

void PrintTo(const MergeCase &c, std::ostream *out)
{
    *out << c.name;
}

// A base: its first line, then a word for each number from `first` up to `end`, of letters of both
// cases.
QByteArray numberedLines(const QByteArray &firstLine, int first, int end)
{
    QByteArray bytes = firstLine;
    for (int number = first; number < end; ++number)
        bytes += Cp1251::encode(u"11слово"_s) + QByteArray::number(number) + "\r\n";
    return bytes;
}

// What the merge gives when both files are decoded into lines, the lines compared as texts and
// written back encoded.
SyncExchange::BaseMerge mergedAsTexts(const QByteArray &mine, const QByteArray &theirs, bool take)
{
    QStringList lines = LineFile::split(mine);
    const QStringList copy = LineFile::split(theirs);
    SyncExchange::BaseMerge merged;
    if (copy.size() > 1 && !lines.isEmpty() && take)
        merged.added = SyncExchange::appendMissing(lines, copy, 1);
    merged.bytes = LineFile::join(lines);
    return merged;
}

class BaseMerge : public testing::TestWithParam<MergeCase>
{
};

// The bases are merged as bytes where that gives what merging their decoded lines gives, and
// decoded where it would not.
TEST_P(BaseMerge, GivesWhatMergingTheDecodedLinesGives)
{
    const MergeCase &c = GetParam();
    for (const bool take : { true, false }) {
        QString offered;
        const SyncExchange::BaseMerge merged = SyncExchange::mergeBase(c.mine, c.theirs, [&](const QString &name) {
            offered = name;
            return take;
        });
        const SyncExchange::BaseMerge expected = mergedAsTexts(c.mine, c.theirs, take);
        EXPECT_EQ(merged.bytes, expected.bytes) << (take ? "taken" : "not taken");
        EXPECT_EQ(merged.added, expected.added) << (take ? "taken" : "not taken");
        // The copy is offered by its display name.
        if (!offered.isEmpty()) {
            EXPECT_EQ(offered, LineFile::split(c.theirs).value(0));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BaseMerge,
    testing::Values(MergeCase { "NewWordsAfterTheLocalOnes", Cp1251::encode(u"База\r\n11кот\r\n"_s),
                        Cp1251::encode(u"База\r\n11пёс\r\n11кот\r\n3тихо\r\n"_s) },
        MergeCase { "LetterCaseMakesNoNewLine", Cp1251::encode(u"База\r\n11Ёжик\r\n3Fast\r\n22µ\r\n"_s),
            Cp1251::encode(u"Другое имя\r\n11ЁЖИК\r\n3fAST\r\n22Μ\r\n11ёжики\r\n"_s) },
        MergeCase { "TheDisplayNameOfTheCopyIsNoWord", Cp1251::encode(u"База\r\n"_s),
            Cp1251::encode(u"11слово\r\n11слово\r\n"_s) },
        MergeCase { "ALineTwiceInTheCopyComesOnce", "N\r\n", "M\r\n3x\r\n3X\r\n3x\r\n" },
        MergeCase { "EveryKindOfLineEnd", "N\n11a\r11b", "M\r3c\n\n3d\r\n\r3e" },
        MergeCase { "EmptyLines", "N\r\n\r\n", "M\r\n\r\n\r\n3z\r\n" },
        MergeCase { "ANulEndsTheCopysText", "N\r\n", QByteArray("M\r\n3a\r\n3b\0\r\n3c\r\n", 17) },
        // Most lines of the copy in their places here: the few others are looked for one by one.
        MergeCase { "TheSameLinesInTheirPlacesAndAFewMore", numberedLines("N\r\n", 0, 300) + "3here\r\n",
            numberedLines("M\r\n", 0, 300) + Cp1251::encode(u"3ДВА\r\n3HERE\r\n3два\r\n11Слово7\r\n"_s) },
        // Many lines of the copy elsewhere here, or nowhere.
        MergeCase { "ManyLinesInOtherPlaces", numberedLines("N\r\n", 0, 300),
            numberedLines("M\r\n3new\r\n", 250, 400) + numberedLines({}, 0, 100) + "3NEW\r\n" },
        MergeCase { "NothingHere", "", "M\r\n3a\r\n" }, MergeCase { "NoWordsThere", "N\r\n3a\r\n", "M\r\n" },
        MergeCase { "EmptyCopy", "N\r\n3a\r\n", "" },
        // 0x98, which the code page leaves unassigned, is written back as it was read.
        MergeCase { "AnUnassignedByte", "N\r\n3a\x98\r\n", "M\r\n3b\x98\r\n3A\x98\r\n" },
        MergeCase { "EveryByte",
            [] {
                QByteArray bytes = "N\r\n";
                for (int byte = 1; byte < 256; ++byte) {
                    if (byte != '\r' && byte != '\n')
                        bytes += "3" + QByteArray(1, char(byte)) + "\r\n";
                }
                return bytes;
            }(),
            [] {
                QByteArray bytes = "M\r\n";
                for (int byte = 255; byte > 0; --byte) {
                    if (byte != '\r' && byte != '\n')
                        bytes += "3" + QByteArray(2, char(byte)) + "\r\n3" + QByteArray(1, char(byte)) + "\r\n";
                }
                return bytes;
            }() }),
    [](const testing::TestParamInfo<MergeCase> &row) { return std::string(row.param.name); });

} // namespace
