#pragma once

#include "words/UnusedWords.h"
#include "words/WordLine.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <limits>
#include <vector>

// The word lines of one base file, read once and then only looked at: the file's bytes as they
// are, and for each word class where its words start, in file order, leaving out the words on the
// unused-words list. The display name line is never a word line. A word is decoded only when it is
// asked for, and each costs four bytes besides its text.
class BaseWords
{
public:
    // The largest file whose words can be placed (positions are 32-bit).
    static constexpr qsizetype maxSize = std::numeric_limits<quint32>::max();

    BaseWords() = default;
    // The words of a file's bytes (the text ending at a NUL, as a line file does). The bytes are shared,
    // not copied; they must not be larger than maxSize.
    BaseWords(const QByteArray &bytes, const UnusedWords &unused);

    qsizetype count(WordClass wordClass) const { return qsizetype(m_starts[static_cast<size_t>(wordClass)].size()); }
    // The word at the index (from 0) among the words of its class.
    QString word(WordClass wordClass, qsizetype index) const;
    // The same bytes with the words left out by another unused-words list.
    BaseWords filtered(const UnusedWords &unused) const { return BaseWords(m_bytes, unused); }

    // Bytes held: the file's bytes and the word positions.
    qsizetype memoryBytes() const;

private:
    QByteArray m_bytes;
    // The text ends at the first NUL.
    qsizetype m_textSize = 0;
    std::array<std::vector<quint32>, wordClassCount> m_starts;
};
