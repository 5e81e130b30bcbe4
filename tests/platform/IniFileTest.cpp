/*
 * Checks reading and staged writing of INI files, down to the exact bytes on disk. Each test has a
 * folder of its own and an IniFile on a path in it, where the file need not exist yet. Write calls
 * only stage changes, which the object's own reads already see; flush applies them to the file as
 * it stands at that moment, and drops them whether it succeeds or fails. Several tests therefore
 * change or lock the file from outside between the staging and the flush.
 */
#include "platform/IniFile.h"
#include "QtPrinters.h"
#include "TestFolder.h"
#include "platform/Cp1251.h"
#include "platform/FileLock.h"
#include "platform/GrumbexError.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// The last line has no line end on purpose: its value must still be read, and a write that adds a
// line after it must first supply the missing CR LF.
const QByteArray shippedSmtp = "[mxs.mail.ru]\r\nserver=mxs.mail.ru\r\nport=25\r\n\r\n"
                               "[mx.yandex.ru]\r\nserver=mx.yandex.ru\r\nport=25";

class IniFileTest : public testing::Test
{
protected:
    QString iniPath() const { return m_folder.path(u"SMTP.ini"_s); }
    void writeFile(const QByteArray &bytes) const { m_folder.writeBytes(u"SMTP.ini"_s, bytes); }
    QByteArray fileBytes() const { return m_folder.readBytes(u"SMTP.ini"_s); }

    // Must stay above m_ini: members are initialised in the order of declaration, and m_ini asks
    // the folder for its path.
    TestFolder m_folder;
    IniFile m_ini { iniPath() };
};

// One lookup in a file of the given bytes. A lookup that must find nothing expects the marker
// <default>, which keeps a missing value apart from one that is present but empty.
struct ReadCase
{
    const char *name;
    QByteArray file;
    QString section;
    QString key;
    QString expected;
};

void PrintTo(const ReadCase &c, std::ostream *out)
{
    *out << c.name;
}

// The parameter comes through WithParamInterface because TestWithParam would bring in
// testing::Test a second time, next to the one IniFileTest already has.
class IniFileRead : public IniFileTest, public testing::WithParamInterface<ReadCase>
{
};

TEST_P(IniFileRead, FindsTheValue)
{
    writeFile(GetParam().file);
    EXPECT_EQ(m_ini.readString(GetParam().section, GetParam().key, u"<default>"_s), GetParam().expected);
}

// The first match decides. In FirstSectionWins the lookup stops at [a], which has no k, and never
// sees k=2 under [A]. Only the first equals sign splits a line, so k=b=c gives b=c. A lone CR or
// LF ends a line just as CR LF does. A value of 3000 characters is cut to its first 2047. The
// escaped bytes are Cyrillic in Windows-1251, so ignoring letter case has to work beyond ASCII.
INSTANTIATE_TEST_SUITE_P(Cases, IniFileRead,
    testing::Values(ReadCase { "Plain", shippedSmtp, u"mx.yandex.ru"_s, u"server"_s, u"mx.yandex.ru"_s },
        ReadCase { "LastLineWithoutLineEnd", shippedSmtp, u"mx.yandex.ru"_s, u"port"_s, u"25"_s },
        ReadCase {
            "BlanksAroundEverything", "  [ mail ]  \r\n \t host \t=  a b  \r\n", u"mail"_s, u"host"_s, u"a b"_s },
        ReadCase { "LetterCaseOfSectionAndKey", "[MAIL]\r\nHost=x\r\n", u"mail"_s, u"hOST"_s, u"x"_s },
        ReadCase { "CyrillicNamesIgnoreCase", "[\xcf\xee\xf7\xf2\xe0]\r\n\xc8\xec\xff=\xc2\xe0\xf1\xff\r\n", u"ПОЧТА"_s,
            u"имя"_s, u"Вася"_s },
        ReadCase { "FirstKeyWins", "[a]\r\nk=1\r\nK=2\r\n", u"a"_s, u"k"_s, u"1"_s },
        ReadCase { "FirstSectionWins", "[a]\r\nx=1\r\n[A]\r\nk=2\r\n", u"a"_s, u"k"_s, u"<default>"_s },
        ReadCase { "ValueMayHoldEquals", "[a]\r\nk=b=c\r\n", u"a"_s, u"k"_s, u"b=c"_s },
        ReadCase { "EmptyValue", "[a]\r\nk=\r\n", u"a"_s, u"k"_s, u""_s },
        ReadCase { "LoneLineEnds", "[a]\nx=1\ry=2", u"a"_s, u"y"_s, u"2"_s },
        ReadCase { "EntryBeforeAnySection", "k=1\r\n[a]\r\n", u"a"_s, u"k"_s, u"<default>"_s },
        ReadCase { "LineWithoutEquals", "[a]\r\nk\r\n", u"a"_s, u"k"_s, u"<default>"_s },
        ReadCase { "KeyOfAnotherSection", "[a]\r\nx=1\r\n[b]\r\nk=2\r\n", u"a"_s, u"k"_s, u"<default>"_s },
        ReadCase { "MissingSection", shippedSmtp, u"smtp.example"_s, u"server"_s, u"<default>"_s },
        ReadCase {
            "LongValueIsCut", "[a]\r\nk=" + QByteArray(3000, 'z') + "\r\n", u"a"_s, u"k"_s, QString(2047, u'z') }),
    [](const testing::TestParamInfo<ReadCase> &row) { return std::string(row.param.name); });

struct IntegerCase
{
    const char *name;
    // The text after the equals sign exactly as it stands in the file, blanks included.
    QByteArray value;
    qint32 expected;
};

void PrintTo(const IntegerCase &c, std::ostream *out)
{
    *out << c.name;
}

class IniFileInteger : public IniFileTest, public testing::WithParamInterface<IntegerCase>
{
};

TEST_P(IniFileInteger, ReadsDecimalAndHexadecimal)
{
    writeFile("[s]\r\nport=" + GetParam().value + "\r\n");
    // The default -99 is not the proper value of any row, so getting it back means that the text
    // was refused.
    EXPECT_EQ(m_ini.readInteger(u"s"_s, u"port"_s, -99), GetParam().expected);
}

// Hexadecimal fills the 32 bits and is then taken as signed, so 0xFFFFFFFF is -1, while
// 0x100000000 needs a 33rd bit and gives the default. Decimal must fit the signed range:
// 2147483648 is one above the largest value. The smallest one is written with LL because
// 2147483648 without its sign does not fit an int.
INSTANTIATE_TEST_SUITE_P(Cases, IniFileInteger,
    testing::Values(IntegerCase { "Decimal", "25", 25 }, IntegerCase { "Hex", "0x1A", 26 },
        IntegerCase { "HexUpperPrefix", "0X1a", 26 }, IntegerCase { "Negative", "-12", -12 },
        IntegerCase { "Plus", "+7", 7 }, IntegerCase { "Blanks", "  8080 ", 8080 },
        IntegerCase { "Smallest", "-2147483648", -2147483648LL }, IntegerCase { "HexAllBits", "0xFFFFFFFF", -1 },
        IntegerCase { "TooBig", "2147483648", -99 }, IntegerCase { "HexTooBig", "0x100000000", -99 },
        IntegerCase { "TrailingText", "25abc", -99 }, IntegerCase { "Fraction", "2.5", -99 },
        IntegerCase { "Empty", "", -99 }, IntegerCase { "PrefixOnly", "0x", -99 },
        IntegerCase { "BadHex", "0x1G", -99 }, IntegerCase { "SignOnly", "-", -99 },
        IntegerCase { "Word", "port", -99 }),
    [](const testing::TestParamInfo<IntegerCase> &row) { return std::string(row.param.name); });

// A value counts as true when its number is not zero, so 0x10, which is 16, is true. The word true
// is no number and falls back to the default. The numeric rows pass the opposite of the expected
// answer as default, so a value that was not read would show.
TEST_F(IniFileTest, BooleansAreNumbers)
{
    writeFile("[s]\r\nyes=1\r\nno=0\r\nmany=0x10\r\nword=true\r\n");
    EXPECT_TRUE(m_ini.readBool(u"s"_s, u"yes"_s, false));
    EXPECT_FALSE(m_ini.readBool(u"s"_s, u"no"_s, true));
    EXPECT_TRUE(m_ini.readBool(u"s"_s, u"many"_s, false));
    EXPECT_FALSE(m_ini.readBool(u"s"_s, u"word"_s, false));
    EXPECT_TRUE(m_ini.readBool(u"s"_s, u"absent"_s, true));
}

TEST_F(IniFileTest, AMissingFileReadsAsEmpty)
{
    EXPECT_EQ(m_ini.sections(), QStringList());
    EXPECT_FALSE(m_ini.sectionExists(u"a"_s));
    EXPECT_EQ(m_ini.readString(u"a"_s, u"k"_s, u"d"_s), u"d"_s);
    EXPECT_EQ(m_ini.readInteger(u"a"_s, u"k"_s, 25), 25);
    // Erasing from a file that is not there leaves nothing to save, so the flush must not create
    // an empty one.
    m_ini.eraseSection(u"a"_s);
    m_ini.flush();
    EXPECT_FALSE(m_folder.exists(u"SMTP.ini"_s));
}

TEST_F(IniFileTest, SectionsComeInFileOrderAndExistOnlyWithAKey)
{
    // [B] repeats [b] in another letter case, so the list has it once, in the first spelling.
    // Listing a section does not need a key, but existing does: a note is no key, and neither is a
    // line with nothing before its equals sign.
    writeFile(Cp1251::encode(
        u"; list\r\n[b]\r\n[Почта]\r\nx=1\r\n[B]\r\ny=2\r\n[c]\r\n; only a note\r\n[d]\r\n=no key\r\n"_s));
    EXPECT_EQ(m_ini.sections(), (QStringList { u"b"_s, u"Почта"_s, u"c"_s, u"d"_s }));
    EXPECT_TRUE(m_ini.sectionExists(u"почта"_s));
    EXPECT_FALSE(m_ini.sectionExists(u"b"_s)) << "the first [b] has no key";
    EXPECT_FALSE(m_ini.sectionExists(u"c"_s));
    EXPECT_FALSE(m_ini.sectionExists(u"d"_s));
    EXPECT_FALSE(m_ini.sectionExists(u"e"_s));
}

struct WriteCase
{
    const char *name;
    // With nullopt the file is not created at all, which differs from an empty array, an existing
    // file of no bytes.
    std::optional<QByteArray> before;
    // Only stages the change; the test does the flush for every row.
    std::function<void(IniFile &)> write;
    QByteArray after;
};

void PrintTo(const WriteCase &c, std::ostream *out)
{
    *out << c.name;
}

class IniFileWrite : public IniFileTest, public testing::WithParamInterface<WriteCase>
{
};

TEST_P(IniFileWrite, ChangesOnlyWhatItMust)
{
    if (GetParam().before)
        writeFile(*GetParam().before);
    GetParam().write(m_ini);
    m_ini.flush();
    EXPECT_EQ(fileBytes(), GetParam().after);
}

// A new key goes right after the last entry of its section, ahead of notes and blank lines that
// follow: z=3 lands between x=1 and the note. With no entries it goes right under the header. A
// replacement keeps the key's spelling but not the blanks, so "  Port = 25 " becomes "Port=-2525".
// It touches the first match only, the one that reads would find. Erasing takes every section of
// the name, each with its notes and blank lines up to the next header.
INSTANTIATE_TEST_SUITE_P(Cases, IniFileWrite,
    testing::Values(WriteCase { "CreatesTheFile", std::nullopt,
                        [](IniFile &i) { i.writeString(u"s"_s, u"k"_s, u"v"_s); }, "[s]\r\nk=v\r\n" },
        WriteCase { "NewSectionAfterALastLineWithoutLineEnd", shippedSmtp,
            [](IniFile &i) { i.writeString(u"smtp.example"_s, u"server"_s, u"smtp.example"_s); },
            shippedSmtp + "\r\n[smtp.example]\r\nserver=smtp.example\r\n" },
        WriteCase { "NewKeyInALastSectionWithoutLineEnd", shippedSmtp,
            [](IniFile &i) { i.writeInteger(u"MX.YANDEX.RU"_s, u"timeout"_s, 30); },
            shippedSmtp + "\r\ntimeout=30\r\n" },
        WriteCase { "NewKeyAfterTheLastEntryOfItsSection", "[a]\r\nx=1\r\n; note\r\n\r\n[b]\r\ny=2\r\n",
            [](IniFile &i) { i.writeString(u"A"_s, u"z"_s, u"3"_s); },
            "[a]\r\nx=1\r\nz=3\r\n; note\r\n\r\n[b]\r\ny=2\r\n" },
        WriteCase { "NewKeyInASectionWithoutEntries", "[a]\r\n; nothing yet\r\n[b]\r\n",
            [](IniFile &i) { i.writeBool(u"a"_s, u"on"_s, true); }, "[a]\r\non=1\r\n; nothing yet\r\n[b]\r\n" },
        WriteCase { "ReplacesInPlaceKeepingTheKeysSpelling", "[a]\r\n  Port = 25 \r\nz=1\r\n",
            [](IniFile &i) { i.writeInteger(u"a"_s, u"PORT"_s, -2525); }, "[a]\r\nPort=-2525\r\nz=1\r\n" },
        WriteCase { "ReplacesTheFirstOfTwo", "[a]\r\nk=1\r\n[a]\r\nk=2\r\n",
            [](IniFile &i) { i.writeBool(u"a"_s, u"k"_s, false); }, "[a]\r\nk=0\r\n[a]\r\nk=2\r\n" },
        WriteCase { "KeepsLinesItDoesNotUnderstand", "junk\n[a]\rx=1\r\n# note\n\n",
            [](IniFile &i) { i.writeString(u"a"_s, u"y"_s, u"2"_s); }, "junk\n[a]\rx=1\r\ny=2\r\n# note\n\n" },
        WriteCase { "Cyrillic", std::nullopt, [](IniFile &i) { i.writeString(u"Почта"_s, u"Имя"_s, u"Вася"_s); },
            "[\xcf\xee\xf7\xf2\xe0]\r\n\xc8\xec\xff=\xc2\xe0\xf1\xff\r\n" },
        WriteCase { "EraseRemovesEverySectionOfThatName",
            "[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n[A]\r\nz=3\r\n; gone too\r\n[c]\r\nw=4",
            [](IniFile &i) { i.eraseSection(u"a"_s); }, "[b]\r\ny=2\r\n[c]\r\nw=4" },
        WriteCase { "EraseOfAMissingSectionChangesNothing", shippedSmtp,
            [](IniFile &i) { i.eraseSection(u"smtp.example"_s); }, shippedSmtp }),
    [](const testing::TestParamInfo<WriteCase> &row) { return std::string(row.param.name); });

TEST_F(IniFileTest, WritesReadBackAndEveryCallReadsTheFileAnew)
{
    m_ini.writeString(u"s"_s, u"host"_s, u"a.example"_s);
    m_ini.writeInteger(u"s"_s, u"port"_s, 25);
    m_ini.writeBool(u"s"_s, u"proxy"_s, true);
    m_ini.flush();
    EXPECT_EQ(m_ini.readString(u"s"_s, u"host"_s, {}), u"a.example"_s);
    EXPECT_EQ(m_ini.readInteger(u"s"_s, u"port"_s, 0), 25);
    EXPECT_TRUE(m_ini.readBool(u"s"_s, u"proxy"_s, false));

    // Replaces the file behind the object's back. The next read must give the new host, and the
    // next flush must add port=26 to this content without bringing back the earlier proxy line.
    writeFile("[s]\r\nhost=b.example\r\n");
    EXPECT_EQ(m_ini.readString(u"s"_s, u"host"_s, {}), u"b.example"_s);
    m_ini.writeInteger(u"s"_s, u"port"_s, 26);
    m_ini.flush();
    EXPECT_EQ(fileBytes(), QByteArray("[s]\r\nhost=b.example\r\nport=26\r\n"));
}

TEST_F(IniFileTest, AWriteThatFailsNamesTheFile)
{
    // No lock can be taken in a folder that does not exist, so the failure comes from the write
    // itself and not as a BusyError.
    const QString path = m_folder.path(u"no such folder/BDload.ini"_s);
    IniFile ini(path);
    ini.writeString(u"s"_s, u"k"_s, u"v"_s);
    try {
        ini.flush();
        FAIL() << "the write succeeded";
    } catch (const GrumbexError &error) {
        EXPECT_EQ(error.text(), u"Unable to write to "_s + path);
    }
    EXPECT_FALSE(ini.hasChanges()) << "a failed change is dropped whole";
}

// Staged changes are seen by the object's own reads over the file as it stands, and reach the file
// together at the flush: nothing of them is on disk before it.
TEST_F(IniFileTest, ChangesReachTheFileTogetherAtTheFlush)
{
    writeFile(shippedSmtp);
    m_ini.eraseSectionIfExists(u"mx.yandex.ru"_s);
    m_ini.writeString(u"Моя почта"_s, u"server"_s, u"mx.yandex.ru"_s);
    m_ini.writeInteger(u"Моя почта"_s, u"port"_s, 2525);
    EXPECT_EQ(fileBytes(), shippedSmtp);
    EXPECT_EQ(m_ini.sections(), (QStringList { u"mxs.mail.ru"_s, u"Моя почта"_s }));
    EXPECT_EQ(m_ini.readInteger(u"Моя почта"_s, u"port"_s, 25), 2525);
    // A second object has none of the staged changes and so shows what is on disk.
    EXPECT_EQ(IniFile(iniPath()).sections(), (QStringList { u"mxs.mail.ru"_s, u"mx.yandex.ru"_s }))
        << "another reader sees the file as it stands";

    m_ini.flush();
    EXPECT_FALSE(m_ini.hasChanges());
    // The blank line belongs to the first section and survives the erasure of the second, so the
    // new header follows it directly.
    EXPECT_EQ(fileBytes(),
        Cp1251::encode(u"[mxs.mail.ru]\r\nserver=mxs.mail.ru\r\nport=25\r\n\r\n"
                       u"[Моя почта]\r\nserver=mx.yandex.ru\r\nport=2525\r\n"_s));
}

// The flush applies the changes to the file as it is then, so a change that another copy of the
// program saved between this one's reads and its flush stays.
TEST_F(IniFileTest, AFlushKeepsWhatAnotherCopySavedMeanwhile)
{
    writeFile("[a]\r\nLoad=1\r\n");
    m_ini.writeBool(u"a"_s, u"Load"_s, false);

    IniFile other(iniPath());
    other.writeBool(u"b"_s, u"Load"_s, true);
    other.flush();

    m_ini.flush();
    EXPECT_EQ(fileBytes(), QByteArray("[a]\r\nLoad=0\r\n[b]\r\nLoad=1\r\n"));
}

TEST_F(IniFileTest, EraseIfExistsLooksAtTheSectionAsTheChangeIsSaved)
{
    // [keys] has a key and goes, matched without regard to case. [bare] holds only a note, so it
    // does not count as existing and stays.
    writeFile("[keys]\r\nk=1\r\n[bare]\r\n; no key\r\n");
    m_ini.eraseSectionIfExists(u"KEYS"_s);
    m_ini.eraseSectionIfExists(u"bare"_s);
    m_ini.flush();
    EXPECT_EQ(fileBytes(), QByteArray("[bare]\r\n; no key\r\n"));
}

TEST_F(IniFileTest, ChangesNeverFlushedWriteNothing)
{
    writeFile(shippedSmtp);
    {
        // Goes out of scope with its changes still staged; the destructor must not save them.
        IniFile ini(iniPath());
        ini.writeString(u"s"_s, u"k"_s, u"v"_s);
        ini.eraseSection(u"mxs.mail.ru"_s);
    }
    m_ini.writeString(u"s"_s, u"k"_s, u"v"_s);
    // Empties the staged changes, so the flush after it has nothing to write.
    m_ini.discard();
    m_ini.flush();
    EXPECT_EQ(fileBytes(), shippedSmtp);
}

// Another copy of the program holds the file for longer than the flush waits: the flush names the
// file, changes nothing, and drops its changes.
TEST_F(IniFileTest, AFileHeldByAnotherCopyIsNotChanged)
{
    writeFile(shippedSmtp);
    // The test plays the other copy itself: a second lock on the same path is refused even within
    // one process. It is held to the end of the test, so the flush runs out of time.
    const FileLock held(iniPath());
    m_ini.writeString(u"s"_s, u"k"_s, u"v"_s);
    try {
        m_ini.flush();
        FAIL() << "the flush did not wait for the lock";
    } catch (const FileLock::BusyError &error) {
        EXPECT_EQ(error.path(), iniPath());
    }
    EXPECT_FALSE(m_ini.hasChanges());
    EXPECT_EQ(fileBytes(), shippedSmtp);
}

} // namespace
