/*
 * Checks how a line of a word base is divided into a class code and the word after it. classify
 * returns both parts, classOf the class alone, and code and wordStart go the other way, from a
 * class to its prefix and the length of that. The tests hold these functions to the same set of
 * codes.
 */
#include "words/WordLine.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct ClassifyCase
{
    QString line;
    std::optional<WordClass> wordClass;
    // Compared only when a class is expected, and left empty in the other rows.
    QString word;
};

TEST(WordLine, ClassifiesByTheLeadingCode)
{
    // The adverb's code is one digit, so in "31abc" the word is "1abc". The others need two:
    // "13abc", "20abc" and a lone "1" have no class. A code without a word is valid and gives an
    // empty word, and blanks are kept, so one before the code spoils it.
    const ClassifyCase cases[] = {
        { u"11сосиска"_s, WordClass::MasculineNoun, u"сосиска"_s },
        { u"12сосиска"_s, WordClass::FeminineNoun, u"сосиска"_s },
        { u"21Суровый"_s, WordClass::MasculineAdjective, u"Суровый"_s },
        { u"22суровая"_s, WordClass::FeminineAdjective, u"суровая"_s },
        { u"3немного"_s, WordClass::Adverb, u"немного"_s },
        { u"11одобритель неудачниц"_s, WordClass::MasculineNoun, u"одобритель неудачниц"_s },
        { u"31abc"_s, WordClass::Adverb, u"1abc"_s },
        { u"11"_s, WordClass::MasculineNoun, u""_s },
        { u"3"_s, WordClass::Adverb, u""_s },
        { u"11 blank "_s, WordClass::MasculineNoun, u" blank "_s },
        { u"13abc"_s, std::nullopt, {} },
        { u"20abc"_s, std::nullopt, {} },
        { u"1"_s, std::nullopt, {} },
        { u"2"_s, std::nullopt, {} },
        { u""_s, std::nullopt, {} },
        { u" 11abc"_s, std::nullopt, {} },
        { u"Прикольные"_s, std::nullopt, {} },
    };
    for (const ClassifyCase &c : cases) {
        const std::optional<WordLine> line = WordLines::classify(c.line);
        // Has to stop the test on a mismatch, because `*c.wordClass` below needs a value whenever
        // `line` has one.
        ASSERT_EQ(line.has_value(), c.wordClass.has_value()) << c.line.toStdString();
        EXPECT_EQ(WordLines::classOf(c.line), c.wordClass) << c.line.toStdString();
        if (line) {
            EXPECT_EQ(line->wordClass, *c.wordClass) << c.line.toStdString();
            EXPECT_EQ(line->word, c.word) << c.line.toStdString();
        }
    }
}

TEST(WordLine, CodesAndWordStarts)
{
    EXPECT_EQ(WordLines::code(WordClass::MasculineNoun), u"11"_s);
    EXPECT_EQ(WordLines::code(WordClass::FeminineNoun), u"12"_s);
    EXPECT_EQ(WordLines::code(WordClass::MasculineAdjective), u"21"_s);
    EXPECT_EQ(WordLines::code(WordClass::FeminineAdjective), u"22"_s);
    EXPECT_EQ(WordLines::code(WordClass::Adverb), u"3"_s);
    // The cast relies on the classes being numbered from 0 without gaps up to wordClassCount. The
    // word starts right after the code: at 2 for "11", at 1 for "3".
    for (int i = 0; i < wordClassCount; ++i) {
        const auto wordClass = static_cast<WordClass>(i);
        EXPECT_EQ(WordLines::wordStart(wordClass), WordLines::code(wordClass).size());
    }
}

} // namespace
