#pragma once

#include "words/UnusedWords.h"
#include "words/WordLine.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <limits>
#include <memory>

class BulkMemory;

// The word lines of one base file, read once and then only looked at: the file's bytes as they
// are, and for each word class where its words start, in file order, leaving out the words on the
// unused-words list. The display name line is never a word line. A word is decoded only when it is
// asked for, and each costs four bytes besides its text.
//
// The bytes and the positions may lie in a BulkMemory that other bases share (see WordPoolCache),
// which then lives as long as the last of them.
class BaseWords
{
public:
    // The largest file whose words can be placed (positions are 32-bit).
    static constexpr qsizetype maxSize = std::numeric_limits<quint32>::max();

    BaseWords() = default;
    // The words of a file's bytes (the text ending at a NUL, as a line file does). The bytes are shared,
    // not copied; they must not be larger than maxSize. The positions go into `memory` where given
    // and where they fit, else onto the heap.
    BaseWords(const QByteArray &bytes, const UnusedWords &unused, const std::shared_ptr<BulkMemory> &memory = {});
    // The same for bytes that `memory` holds.
    BaseWords(QByteArrayView bytes, const std::shared_ptr<BulkMemory> &memory, const UnusedWords &unused);

    qsizetype count(WordClass wordClass) const { return m_counts[static_cast<size_t>(wordClass)]; }
    // The word at the index (from 0) among the words of its class.
    QString word(WordClass wordClass, qsizetype index) const;
    // The same bytes with the words left out by another unused-words list; its positions go where
    // the constructor's do.
    BaseWords filtered(const UnusedWords &unused, const std::shared_ptr<BulkMemory> &memory = {}) const;

    // Bytes held: the file's bytes and the word positions.
    qsizetype memoryBytes() const;

private:
    void placeWords(const UnusedWords &unused, const std::shared_ptr<BulkMemory> &memory);

    // Whatever keeps the bytes alive (a QByteArray or a BulkMemory), and the bytes it holds.
    std::shared_ptr<const void> m_bytesOwner;
    const char *m_data = nullptr;
    qsizetype m_bytesHeld = 0;
    // The text ends at the first NUL.
    qsizetype m_textSize = 0;
    // Whatever keeps the positions alive, and where those of each class begin.
    std::shared_ptr<const void> m_startsOwner;
    std::array<const quint32 *, wordClassCount> m_starts {};
    std::array<qsizetype, wordClassCount> m_counts {};
};
