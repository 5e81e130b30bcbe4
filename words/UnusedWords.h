#pragma once

#include <QByteArrayView>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

// The unused-words list as a set to test the words of the bases against: a word is held when it
// equals an entry without regard to case. The words are tested as they stand in the bytes of a base
// file, folded character by character on the way, without decoding them into a text first; most
// words are told apart by a hash alone.
class UnusedWords
{
public:
    UnusedWords() = default;
    explicit UnusedWords(const QStringList &entries);

    bool isEmpty() const { return m_entries.isEmpty(); }
    // Whether the word, given in the code page of the line files, is on the list.
    bool holds(QByteArrayView word) const;

    bool operator==(const UnusedWords &other) const { return m_folded == other.m_folded; }

private:
    // The slot of the table where the search for a hash starts.
    size_t slotOf(quint32 hash) const { return hash & m_mask; }
    // Whether the folded text is an entry.
    bool holdsFolded(QStringView folded) const;

    QSet<QString> m_folded;
    // The distinct folded entries, and a table of slots, each empty (0) or holding an entry's hash
    // (upper half) and its index plus one (lower half).
    QList<QString> m_entries;
    std::vector<quint64> m_slots;
    quint32 m_mask = 0;
    // Lengths of the entries, so that most words of another length are passed at once.
    QList<bool> m_lengths;
};
