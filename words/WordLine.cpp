/*
 * Translates between the codes that begin word lines and the word classes. classify() takes the
 * class from classOf() and cuts the line at wordStart(), so the lengths given there must agree
 * with the strings of code().
 */
#include "words/WordLine.h"

namespace WordLines {

std::optional<WordClass> classOf(QStringView line)
{
    if (line.isEmpty())
        return std::nullopt;
    const QChar first = line[0];
    // A line of one character gets a null second character, which matches no digit: "1" alone has
    // no class, while "3" alone is an adverb line with an empty word.
    const QChar second = line.size() > 1 ? line[1] : QChar();
    if (first == u'1' && second == u'1')
        return WordClass::MasculineNoun;
    if (first == u'1' && second == u'2')
        return WordClass::FeminineNoun;
    if (first == u'2' && second == u'1')
        return WordClass::MasculineAdjective;
    if (first == u'2' && second == u'2')
        return WordClass::FeminineAdjective;
    // Whatever follows the "3" belongs to the word: "31abc" is the adverb "1abc".
    if (first == u'3')
        return WordClass::Adverb;
    return std::nullopt;
}

std::optional<WordLine> classify(const QString &line)
{
    const std::optional<WordClass> wordClass = classOf(line);
    if (!wordClass)
        return std::nullopt;
    return WordLine { *wordClass, line.mid(wordStart(*wordClass)) };
}

QString code(WordClass wordClass)
{
    switch (wordClass) {
    case WordClass::MasculineNoun:
        return QStringLiteral("11");
    case WordClass::FeminineNoun:
        return QStringLiteral("12");
    case WordClass::MasculineAdjective:
        return QStringLiteral("21");
    case WordClass::FeminineAdjective:
        return QStringLiteral("22");
    case WordClass::Adverb:
        return QStringLiteral("3");
    }
    return {};
}

qsizetype wordStart(WordClass wordClass)
{
    return wordClass == WordClass::Adverb ? 1 : 2;
}

} // namespace WordLines
