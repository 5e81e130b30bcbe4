#pragma once

#include <QString>

#include <optional>

// The five word classes of a word base, in the order of their codes "11", "12", "21", "22", "3".
enum class WordClass { MasculineNoun, FeminineNoun, MasculineAdjective, FeminineAdjective, Adverb };

inline constexpr int wordClassCount = 5;

struct WordLine
{
    WordClass wordClass;
    QString word;
};

namespace WordLines {
// The class and word of a line of a word base (a code followed directly by the word), or no value
// for a line that is not a word line.
std::optional<WordLine> classify(const QString &line);
// The class alone, without copying the word out.
std::optional<WordClass> classOf(QStringView line);
QString code(WordClass wordClass);
// Character index (from 0) where the word starts after the code.
qsizetype wordStart(WordClass wordClass);
} // namespace WordLines
