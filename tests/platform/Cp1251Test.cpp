/*
 * Checks the Windows-1251 conversion both ways. One test sets single bytes against Qt's own
 * decoder, a table-driven one runs whole texts through encode and firstUnencodable, and the last
 * fixes how a character is written in messages. The two functions are checked on the same row
 * because they must agree on which characters the code page lacks.
 */
#include "platform/Cp1251.h"
#include "QtPrinters.h"

#include <QStringDecoder>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

using namespace Qt::Literals::StringLiterals;

namespace {

// Every byte comes back from its character, as the system's decoder of the code page reads it.
TEST(Cp1251, EveryByteRoundTrips)
{
    for (int byte = 0; byte < 256; ++byte) {
        const char c = char(byte);
        // A decoder keeps state between calls, so each byte gets a fresh one.
        QStringDecoder decoder("windows-1251");
        const QString text = decoder.decode(QByteArrayView(&c, 1));
        ASSERT_EQ(text.size(), 1) << byte;
        EXPECT_EQ(Cp1251::decode(QByteArrayView(&c, 1)), text) << byte;
        EXPECT_EQ(Cp1251::encode(text), QByteArray(1, c)) << byte;
        EXPECT_EQ(Cp1251::firstUnencodable(text), std::nullopt) << byte;
    }
}

struct TextCase
{
    const char *name;
    QString text;
    QByteArray encoded;
    // A whole code point, not a UTF-16 unit; nullopt when the entire text can be encoded.
    std::optional<char32_t> firstUnencodable;
};

// GoogleTest finds this by argument-dependent lookup and then prints the row's name instead of its
// raw bytes.
void PrintTo(const TextCase &c, std::ostream *out)
{
    *out << c.name;
}

class Cp1251Texts : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(Cp1251Texts, EncodeWithQuestionMarksAndNameTheFirstMissingCharacter)
{
    const TextCase &c = GetParam();
    EXPECT_EQ(Cp1251::encode(c.text), c.encoded);
    EXPECT_EQ(Cp1251::firstUnencodable(c.text), c.firstUnencodable);
}

const QString lone = QString(QChar(0xD83D)) + u'a';

// The digit 1 is written \x31 because a plain 1 after \xB9 would be read as part of that hex
// escape. A surrogate pair gives one question mark, a lone half gives one of its own.
INSTANTIATE_TEST_SUITE_P(Texts, Cp1251Texts,
    ::testing::Values(TextCase { "empty", {}, {}, std::nullopt },
        TextCase { "cyrillic_and_signs", u"Ёжик №1 — «тест» €"_s,
            "\xA8\xE6\xE8\xEA \xB9\x31 \x97 \xAB\xF2\xE5\xF1\xF2\xBB \x88", std::nullopt },
        TextCase { "control_sub_stays", u"a\x1A"_s, "a\x1A", std::nullopt },
        TextCase { "accented_latin", u"andré@example.org"_s, "andr?@example.org", U'é' },
        TextCase { "replacement_character", u"\uFFFD"_s, "?", U'\uFFFD' },
        TextCase { "polish", u"żaba"_s, "?aba", U'ż' }, TextCase { "chinese", u"ок中文"_s, "\xEE\xEA??", U'中' },
        TextCase { "emoji_is_one_character", u"a\U0001F600b"_s, "a?b", U'\U0001F600' },
        TextCase { "lone_surrogate", lone, "?a", char32_t(0xD83D) },
        TextCase { "lone_low_surrogate_at_the_end", u"я"_s + QChar(0xDE00), "\xFF?", char32_t(0xDE00) }),
    [](const auto &row) { return std::string(row.param.name); });

TEST(Cp1251, CharacterNamesForMessages)
{
    EXPECT_EQ(Cp1251::characterName(U'é'), u"«é» (U+00E9)"_s);
    EXPECT_EQ(Cp1251::characterName(U'中'), u"«中» (U+4E2D)"_s);
    EXPECT_EQ(Cp1251::characterName(U'\U0001F600'), u"«\U0001F600» (U+1F600)"_s);
    EXPECT_EQ(Cp1251::characterName(0x200B), u"U+200B"_s); // invisible
    // Half of a surrogate pair cannot be shown between quotes, so only its number is given.
    EXPECT_EQ(Cp1251::characterName(0xD83D), u"U+D83D"_s);
}

} // namespace
