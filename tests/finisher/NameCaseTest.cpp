/*
 * Runs swaptail::sameNameIgnoringCase over a table of name pairs and expected answers, with equal
 * and unequal names in ASCII, Cyrillic, Latin and Greek and with malformed UTF-8.
 */
#include "finisher/Finisher.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct NameCase
{
    const char *a;
    const char *b;
    bool same;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// NameCase; without it a failing case would be listed as the raw bytes of the struct.
void PrintTo(const NameCase &names, std::ostream *out)
{
    *out << '"' << names.a << "\" / \"" << names.b << '"';
}

class NameCaseTest : public testing::TestWithParam<NameCase>
{
};

TEST_P(NameCaseTest, ComparesNamesAsAWindowsFolderDoes)
{
    const NameCase &names = GetParam();
    // Both orders are checked because the answer must not depend on which name comes first; EXPECT
    // lets the second run even if the first fails.
    EXPECT_EQ(swaptail::sameNameIgnoringCase(names.a, names.b), names.same) << names.a << " / " << names.b;
    EXPECT_EQ(swaptail::sameNameIgnoringCase(names.b, names.a), names.same) << names.b << " / " << names.a;
}

// "@" (0x40) and "`" (0x60) differ by 0x20, just as "A" and "a" do, and so do "×" (U+00D7) and "÷"
// (U+00F7): folding by that offset alone would wrongly match them. "ß" is not expanded to "SS".
INSTANTIATE_TEST_SUITE_P(Names, NameCaseTest,
    testing::Values(NameCase { "Mask.txt", "Mask.txt", true }, NameCase { "Mask.txt", "mASK.TXT", true },
        NameCase { "bd", "BD", true }, NameCase { "Mask.txt", "Mask.txt ", false },
        NameCase { "Mask.txt", "Mask.lst", false }, NameCase { "a", "b", false }, NameCase { "@", "`", false },
        // Cyrillic, with the letters outside the main block
        NameCase { "Мат.txt", "МАТ.TXT", true }, NameCase { "ЁЖИК", "ёжик", true }, NameCase { "Ёжик", "Ежик", false },
        NameCase { "Її Ґґ Ў", "її ґҐ ў", true }, NameCase { "Ӂ Ӏ Ӑ", "ӂ ӏ ӑ", true }, NameCase { "Жук", "Жуки", false },
        // Latin-1, Latin Extended-A and Greek
        NameCase { "CAFÉ Œuvre", "café œUVRE", true }, NameCase { "Ÿ Ĳ Ł Ž", "ÿ ĳ ł ž", true },
        NameCase { "×", "÷", false }, NameCase { "Straße", "STRASSE", false }, NameCase { "ΣΟΦΊΑ", "σοφία", true },
        NameCase { "ς", "Σ", true },
        // bytes that are not UTF-8 equal only themselves, and never a letter
        NameCase { "\xC0\x80", "\xC0\x80", true }, NameCase { "\xC3", "\xE3", false },
        NameCase { "caf\xE9", "caf\xC3\xA9", false }, NameCase { "\xD0\xA8x", "\xD1\x88X", true }));

} // namespace
