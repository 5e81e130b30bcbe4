#include "words/BaseWords.h"
#include "QtPrinters.h"
#include "TestFolder.h"
#include "platform/BulkMemory.h"
#include "platform/Cp1251.h"
#include "platform/FileStamp.h"
#include "platform/GrumbexError.h"
#include "platform/TextCompare.h"
#include "words/FoldedBytes.h"
#include "words/LineFile.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <set>

using namespace Qt::Literals::StringLiterals;

namespace {

// The words of one class as the generator finds them in the lines of the decoded text.
QStringList wordsFromLines(const QByteArray &bytes, WordClass wordClass, const TextCompare::FoldedSet &unused)
{
    QStringList words;
    const QStringList lines = LineFile::split(bytes);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const std::optional<WordLine> line = WordLines::classify(lines[i]);
        if (line && line->wordClass == wordClass && !unused.contains(line->word))
            words.append(line->word);
    }
    return words;
}

QStringList wordsOf(const BaseWords &base, WordClass wordClass)
{
    QStringList words;
    for (qsizetype i = 0; i < base.count(wordClass); ++i)
        words.append(base.word(wordClass, i));
    return words;
}

struct BytesCase
{
    const char *name;
    QByteArray bytes;
};

void PrintTo(const BytesCase &c, std::ostream *out)
{
    *out << c.name;
}

// Lines of every length from none to a few blocks of 64 bytes, with every kind of line end in turn
// and an unused word among them, so that line ends fall on every place of a block, a CR LF across
// two blocks included.
QByteArray linesOfEveryLength()
{
    const char *const codes[] = { "11", "12", "21", "22", "3", "x" };
    const char *const ends[] = { "\r\n", "\n", "\r", "\n\r" };
    QByteArray bytes = "Name\r\n";
    for (int length = 0; length < 200; ++length) {
        bytes += codes[length % std::size(codes)];
        bytes += length % 7 == 3 ? QByteArray("sKunK") : QByteArray(length, char('a' + length % 26));
        bytes += ends[length % std::size(ends)];
    }
    return bytes + "3last";
}

class BaseWordsOfBytes : public testing::TestWithParam<BytesCase>
{
};

TEST_P(BaseWordsOfBytes, SameWordsAsTheDecodedLines)
{
    const QStringList unusedEntries { u"ЁЖИК"_s, u"Skunk"_s, u""_s, u"ПЯТЬ СЛОВ"_s };
    TextCompare::FoldedSet folded;
    for (const QString &entry : unusedEntries)
        folded.insert(entry);
    const QByteArray &bytes = GetParam().bytes;
    for (const bool filtering : { false, true }) {
        const UnusedWords unused = filtering ? UnusedWords(unusedEntries) : UnusedWords();
        // On the heap; the positions in a block of memory; the bytes too; sorted out again.
        const std::shared_ptr<BulkMemory> memory = BulkMemory::reserve(3 * bytes.size() + 64);
        char *placed = memory->take(bytes.size());
        std::copy(bytes.cbegin(), bytes.cend(), placed);
        const BaseWords onTheHeap(bytes, unused);
        const BaseWords positionsPlaced(bytes, unused, memory);
        const BaseWords bytesPlaced(QByteArrayView(placed, bytes.size()), memory, unused);
        const BaseWords sortedAgain = BaseWords(bytes, UnusedWords({ u"other"_s })).filtered(unused, memory);
        for (const BaseWords *base : { &onTheHeap, &positionsPlaced, &bytesPlaced, &sortedAgain }) {
            for (int c = 0; c < wordClassCount; ++c) {
                EXPECT_EQ(wordsOf(*base, WordClass(c)),
                    wordsFromLines(bytes, WordClass(c), filtering ? folded : TextCompare::FoldedSet()))
                    << "class " << c << (filtering ? " filtered" : "");
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BaseWordsOfBytes,
    testing::Values(BytesCase { "Empty", QByteArray() }, BytesCase { "NameOnly", "11name" },
        BytesCase {
            "EveryKindOfLine", "Name\r\n11a\r\n12b\r\n21c\r\n22d\r\n3e\r\n31abc\r\n13abc\r\n11\r\n3\r\n\r\n1\r\n2" },
        BytesCase { "EveryKindOfLineEnd", "N\n11a\r11b\r\n\n\r11c\r\r\n3d\n\r" },
        BytesCase { "LastLineWithoutLineEnd", "N\r\n3last" },
        BytesCase { "NulEndsTheText", QByteArray("N\r\n11before\0\r\n11after", 21) },
        BytesCase { "NulInsideAWord", QByteArray("N\r\n11be\0fore\r\n", 14) },
        BytesCase { "UnusedInAnyCase",
            "N\r\n11\xb8\xe6\xe8\xea\r\n12\xa8\xc6\xc8\xca\r\n3skunk\r\n21SKUNK\r\n22\r\n11\xef\xff\xf2\xfc "
            "\xf1\xeb\xee\xe2" },
        BytesCase { "BlanksKept", "N\r\n11 a \r\n3\t" },
        BytesCase { "LineEndsOnEveryPlaceOfABlock", linesOfEveryLength() },
        BytesCase { "NameLongerThanABlock", QByteArray(150, 'N') + "\r\n11a\r\n3b" }),
    [](const testing::TestParamInfo<BytesCase> &row) { return std::string(row.param.name); });

TEST(BaseWords, HoldsTheBytesAndFourBytesPerWord)
{
    QByteArray bytes = "Name\r\n";
    for (int i = 0; i < 1000; ++i)
        bytes += "11word\r\n";
    const BaseWords base(bytes, UnusedWords());
    EXPECT_EQ(base.count(WordClass::MasculineNoun), 1000);
    EXPECT_LE(base.memoryBytes(), bytes.capacity() + 1000 * 4);
    const BaseWords filtered = base.filtered(UnusedWords({ u"WORD"_s }));
    EXPECT_EQ(filtered.count(WordClass::MasculineNoun), 0);
    EXPECT_EQ(base.count(WordClass::MasculineNoun), 1000);
}

TEST(UnusedWords, HoldsEveryEntryInAnyCaseAndNothingElse)
{
    QStringList entries { u""_s, u"Ёлка"_s, u"skunk"_s };
    for (int i = 0; i < 3000; ++i)
        entries.append(u"Слово%1"_s.arg(i));
    const UnusedWords unused(entries);
    for (const QString &entry : entries) {
        EXPECT_TRUE(unused.holds(Cp1251::encode(entry.toUpper()))) << entry.toStdString();
        EXPECT_TRUE(unused.holds(Cp1251::encode(entry.toLower()))) << entry.toStdString();
        EXPECT_FALSE(unused.holds(Cp1251::encode(entry + u"ь"_s))) << entry.toStdString();
    }
    EXPECT_FALSE(unused.holds("3000"));
    EXPECT_FALSE(unused.holds("\xf1\xeb\xee\xe2\xee")) << "слово without a number";
    EXPECT_FALSE(UnusedWords().holds(""));
    EXPECT_TRUE(UnusedWords({ u"a"_s, u"A"_s }) == UnusedWords({ u"a"_s }));
}

// Words are hashed a block of eight bytes at a time, a short last block read whole when the bytes
// after the word may be read: every length finds its entry in any case, read either way, and a word
// that differs in a single byte finds nothing.
TEST(UnusedWords, HoldsWordsOfEveryLengthWhetherTheBytesAfterThemMayBeReadOrNot)
{
    const QString letters = u"ЖукиВьюнMoss ЁлкаЧайZebra ДубыЯрмоQuilt ЭхоФильм"_s;
    QStringList entries;
    for (qsizetype length = 1; length <= 40; ++length)
        entries.append(letters.first(length));
    const UnusedWords unused(entries);
    for (const QString &entry : std::as_const(entries)) {
        QString changed = entry;
        changed[changed.size() / 2] = u'#';
        for (const QString &word : { entry.toUpper(), entry.toLower(), changed }) {
            const QByteArray bytes = Cp1251::encode(word);
            // The word within a line file's text, with more lines after it.
            const QByteArray text = bytes + "\r\n11next line";
            const bool expected = word != changed;
            EXPECT_EQ(unused.holds(bytes), expected) << word.toStdString();
            EXPECT_EQ(unused.holds(QByteArrayView(text).first(bytes.size()), text.size()), expected)
                << word.toStdString();
        }
    }
}

// Two bytes stand for the same byte exactly when their characters are the same without regard to
// case, as the texts compare.
TEST(FoldedBytes, TwoBytesAreTheSameExactlyWhenTheirCharactersAre)
{
    const FoldedBytes::FoldTable &table = FoldedBytes::foldTable();
    ASSERT_TRUE(table.complete);
    for (int a = 0; a < 256; ++a) {
        const QByteArray first(1, char(a));
        for (int b = 0; b < 256; ++b) {
            const QByteArray second(1, char(b));
            ASSERT_EQ(table.same(first, second), TextCompare::sameText(Cp1251::decode(first), Cp1251::decode(second)))
                << a << " " << b;
        }
    }
}

// Tables take the low bits of a hash for their slots: the words of a base, which differ in their
// last bytes, spread over them as random numbers would (5,000 numbers among 16,384 slots take
// about 4,300 of them), whatever their length.
TEST(FoldedBytes, TheWordsOfABaseSpreadOverTheLowBitsOfTheirHashes)
{
    constexpr int words = 5000;
    constexpr quint64 slotCount = 16384;
    const char *const codes[] = { "11", "12", "21", "22", "3" };
    const QByteArray stem = Cp1251::encode(u"сл"_s);
    // Words of 5 to 7 bytes, of 8, of 9 to 16 and of more.
    for (const qint64 first : { qint64(0), qint64(30000), qint64(100000000), qint64(1000000000000000) }) {
        std::set<quint64> taken;
        for (int word = 0; word < words; ++word) {
            const QByteArray bytes = codes[word % 5] + stem + QByteArray::number(first + word);
            taken.insert(FoldedBytes::hashOf(bytes.data(), bytes.size()) % slotCount);
        }
        EXPECT_GT(taken.size(), 4100u) << "words from " << first;
    }
}

// The list read from its file's bytes, or from the file itself, holds what the list of the file's
// decoded lines holds.
TEST(UnusedWords, FromTheBytesOfItsFileAsFromItsLines)
{
    TestFolder folder;
    const QByteArray files[] = {
        QByteArray(),
        "a\r\n\r\nb",
        "one\ntwo\rthree\n\r",
        "\xa8\xcb\xca\xc0\r\nSKUNK\r\n\xb5",
        QByteArray("before\r\n\0after\r\n", 17),
        "  blanks kept \t\r\n",
    };
    const QByteArray words[] = { "", "a", "A", "b", "one", "TWO", "three", "\xb8\xeb\xea\xe0", "skunk", "\xb5",
        "before", "after", "  blanks kept \t", "blanks kept", "\xa8" };
    for (const QByteArray &file : files) {
        folder.writeBytes(u"DontUsed.lst"_s, file);
        FileStamp stamp;
        const UnusedWords fromFile = UnusedWords::read(folder.path(u"DontUsed.lst"_s), &stamp);
        EXPECT_EQ(stamp, FileStamp::of(folder.path(u"DontUsed.lst"_s)));
        const UnusedWords fromBytes = UnusedWords::fromLineFile(file);
        const UnusedWords fromLines(LineFile::split(file));
        for (const UnusedWords *list : { &fromBytes, &fromFile }) {
            EXPECT_TRUE(*list == fromLines) << file.toStdString();
            EXPECT_EQ(list->isEmpty(), fromLines.isEmpty()) << file.toStdString();
            for (const QByteArray &word : words)
                EXPECT_EQ(list->holds(word), fromLines.holds(word))
                    << file.toStdString() << " / " << word.toStdString();
        }
    }
    EXPECT_THROW(UnusedWords::read(folder.path(u"Missing.lst"_s)), GrumbexError);
    EXPECT_TRUE(UnusedWords::fromLineFile("a\r\n").holds("A"));
    EXPECT_FALSE(UnusedWords::fromLineFile("a\r\n") == UnusedWords::fromLineFile("a\r\nb\r\n"));
}

// A list long enough to be held in huge pages, read from its file: every entry is held in any case
// by a copy that outlives the list it was copied from.
TEST(UnusedWords, ALongListReadFromItsFileHoldsEveryEntry)
{
    TestFolder folder;
    QStringList entries;
    for (int i = 0; i < 40000; ++i)
        entries.append(u"Слово%1_%2"_s.arg(i).arg(i % 7));
    folder.writeLines(u"DontUsed.lst"_s, entries);
    UnusedWords copy;
    {
        const UnusedWords read = UnusedWords::read(folder.path(u"DontUsed.lst"_s));
        copy = read;
    }
    EXPECT_TRUE(copy == UnusedWords(entries));
    for (const QString &entry : std::as_const(entries)) {
        ASSERT_TRUE(copy.holds(Cp1251::encode(entry.toUpper()))) << entry.toStdString();
        ASSERT_FALSE(copy.holds(Cp1251::encode(entry + u"0"_s))) << entry.toStdString();
    }
}

TEST(UnusedWords, AnEntryWithACharacterTheCodePageLacksHoldsNoWord)
{
    const UnusedWords unused({ u"жук\u4e2d"_s, u"μ"_s });
    EXPECT_FALSE(unused.holds(Cp1251::encode(u"жук?"_s)));
    // The micro sign of the code page folds to the Greek letter mu.
    EXPECT_TRUE(unused.holds("\xb5"));
}

TEST(Cp1251, TableDecodesEveryByteAsTheCodePageDoes)
{
    QByteArray every;
    for (int byte = 0; byte < 256; ++byte)
        every.append(char(byte));
    QStringDecoder decoder("windows-1251");
    const QString expected = decoder.decode(every);
    EXPECT_EQ(Cp1251::decode(every), expected);
    for (int byte = 0; byte < 128; ++byte)
        EXPECT_EQ(Cp1251::charOf(char(byte)), char16_t(byte));
}

TEST(Cp1251, EncodesAsTheCodePageDoes)
{
    QByteArray every;
    for (int byte = 0; byte < 256; ++byte)
        every.append(char(byte));
    const QString everyCharacter = Cp1251::decode(every);
    for (const QString &text : { everyCharacter, QString() }) {
        QStringEncoder encoder("windows-1251");
        EXPECT_EQ(Cp1251::encode(text), encoder.encode(text)) << text.toStdString();
    }
    // A character that the code page lacks becomes one "?".
    EXPECT_EQ(Cp1251::encode(u"Ёж \u4e2d\u00df\u20ac!"_s), QByteArray("\xA8\xE6 ??\x88!"));
    EXPECT_EQ(Cp1251::encode(u"\u4e2d"_s), QByteArray("?"));
}

} // namespace
