/*
 * Checks which texts requireOneLine accepts as a single line that Windows-1251 can store. The
 * function returns nothing: a text is taken when no GrumbexError comes, and otherwise the error's
 * whole Russian message is compared. The table covers line breaks, NUL and characters outside the
 * code page.
 */
#include "words/LineText.h"
#include "QtPrinters.h"
#include "platform/GrumbexError.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct TextCase
{
    const char *name;
    QString text;
    // Chooses what the message speaks of: a break in a Word is reported as «Слово», one in a
    // BaseName as «Название базы данных».
    LineText::Subject subject;
    // Empty when the text is taken.
    QString refusal;
};

class LineTextCheck : public testing::TestWithParam<TextCase>
{
};

TEST_P(LineTextCheck, TakesOneLineOfTheCodePageAndRefusesAnythingElse)
{
    const TextCase &c = GetParam();
    // Both outcomes are checked. A text taken by mistake fails because its refusal is not empty,
    // and one refused by mistake fails because the error's text is not.
    try {
        LineText::requireOneLine(c.text, c.subject);
        EXPECT_TRUE(c.refusal.isEmpty()) << "taken";
    } catch (const GrumbexError &error) {
        EXPECT_EQ(error.text(), c.refusal);
    }
}

// Expected for every kind of line break in a word; a base name has its own wording.
const QString oneLine = u"Слово должно быть одной строкой."_s;

// U+0085, U+2028 and U+2029 are missing from the code page too, yet the expected message is the
// one about a single line, so that check has to win. Vertical tab and form feed count as breaks, a
// plain tab does not. The emoji is two UTF-16 units but is reported as the one code point U+1F600,
// and of several unsupported characters the first is named.
INSTANTIATE_TEST_SUITE_P(Cases, LineTextCheck,
    testing::Values(TextCase { "Cyrillic", u"Ёжик «мелкий» №5 — ну"_s, LineText::Subject::Word, {} },
        TextCase { "BlanksAndTab", u"  а\tб "_s, LineText::Subject::Word, {} },
        TextCase { "CrLf", u"раз\r\nдва"_s, LineText::Subject::Word, oneLine },
        TextCase { "Lf", u"раз\nдва"_s, LineText::Subject::Word, oneLine },
        TextCase { "Cr", u"раз\rдва"_s, LineText::Subject::Word, oneLine },
        TextCase { "VerticalTab", u"раз\vдва"_s, LineText::Subject::Word, oneLine },
        TextCase { "FormFeed", u"раз\fдва"_s, LineText::Subject::Word, oneLine },
        TextCase { "NextLine", u"раз\u0085два"_s, LineText::Subject::Word, oneLine },
        TextCase { "LineSeparator", u"раз\u2028два"_s, LineText::Subject::Word, oneLine },
        TextCase { "ParagraphSeparator", u"раз\u2029два"_s, LineText::Subject::Word, oneLine },
        TextCase { "BaseNameOnTwoLines", u"Моя\nбаза"_s, LineText::Subject::BaseName,
            u"Название базы данных должно быть одной строкой."_s },
        TextCase { "Nul", u"раз"_s + QChar(u'\0') + u"два"_s, LineText::Subject::Word,
            u"Слово не может содержать нулевой символ."_s },
        TextCase { "LatinAccent", u"café"_s, LineText::Subject::Word,
            u"Символ «é» (U+00E9) не поддерживается кодировкой баз данных (Windows-1251)."_s },
        TextCase { "Polish", u"żółw"_s, LineText::Subject::BaseName,
            u"Символ «ż» (U+017C) не поддерживается кодировкой баз данных (Windows-1251)."_s },
        TextCase { "Chinese", u"кот中"_s, LineText::Subject::Word,
            u"Символ «中» (U+4E2D) не поддерживается кодировкой баз данных (Windows-1251)."_s },
        TextCase { "Emoji", u"жопа😀"_s, LineText::Subject::Word,
            u"Символ «😀» (U+1F600) не поддерживается кодировкой баз данных (Windows-1251)."_s },
        TextCase { "FirstOneNamed", u"aé中"_s, LineText::Subject::Word,
            u"Символ «é» (U+00E9) не поддерживается кодировкой баз данных (Windows-1251)."_s }),
    [](const testing::TestParamInfo<TextCase> &row) { return std::string(row.param.name); });

} // namespace
