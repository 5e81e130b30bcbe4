#pragma once

#include "words/FoldedBytes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class BulkMemory;
class FileStamp;

// The unused-words list as a set to test the words of the bases against: a word is held when it
// equals an entry without regard to case. The words are tested as they stand in the bytes of a base
// file: every byte of the code page stands for one byte of all those whose characters are the same
// without regard to case, and the entries are kept as such bytes, so a word is hashed eight bytes
// at a time and compared without decoding it into a text.
class UnusedWords
{
public:
    UnusedWords() = default;
    explicit UnusedWords(const QStringList &entries);
    // The list from the bytes of its file, a line file: one entry per line, as LineFile::split()
    // gives the lines, without decoding them.
    static UnusedWords fromLineFile(QByteArrayView bytes);
    // The same, read from the file at the path, with the file's stamp as it was opened. Throws
    // GrumbexError "Cannot open file <path>" when it cannot be read.
    static UnusedWords read(const QString &path, FileStamp *stamp = nullptr);

    bool isEmpty() const { return m_entryCount == 0 && m_folded.isEmpty(); }
    // Whether the word, given in the code page of the line files, is on the list.
    bool holds(QByteArrayView word) const;
    // The same for a word whose first `readable` bytes from its start may be read, the word's own
    // and those after it (the rest of the text it stands in): hashed a block at a time. Called for
    // every word of the bases, and so written here: most words are told apart by their length or by
    // the filter, without a call.
    bool holds(QByteArrayView word, qsizetype readable) const
    {
        if (!m_folded.isEmpty())
            return holdsFolded(word);
        const qsizetype size = word.size();
        if (size >= qsizetype(m_lengths.size()) || !m_lengths[size_t(size)])
            return false;
        const quint64 hash
            = readable >= 8 ? FoldedBytes::hashOf<true>(word.data(), size) : FoldedBytes::hashOf(word.data(), size);
        const quint64 bits = filterBits(hash);
        if ((m_filter[filterIndex(hash, m_filterMask)] & bits) != bits)
            return false;
        return holdsHashed(word, hash);
    }

    // Whether both lists hold the same words.
    bool operator==(const UnusedWords &other) const;

private:
    struct Entry
    {
        qsizetype offset;
        qsizetype size;
    };

    // The two bits of the filter for a hash, both in one number of the filter (so that a word costs
    // one look at it), from other parts of the hash than the slot and the stored half.
    static quint64 filterBits(quint64 hash)
    {
        return (quint64(1) << ((hash >> 20) & 63)) | (quint64(1) << ((hash >> 26) & 63));
    }
    static size_t filterIndex(quint64 hash, quint64 mask) { return size_t((hash >> 7) & mask); }

    // holds() for a list of folded texts, and for a word that passed the filter.
    bool holdsFolded(QByteArrayView word) const;
    bool holdsHashed(QByteArrayView word, quint64 hash) const;
    // Room in a block for the entries' bytes, the entries and the table of that many entries.
    static qsizetype roomFor(qsizetype bytes, qsizetype entries);
    // The list of the text's lines: the text, in the memory given, is turned into the bytes standing
    // for it in place and the table is taken from the same memory.
    static UnusedWords fromTextIn(char *text, qsizetype size, const std::shared_ptr<BulkMemory> &memory);
    // Builds the table and the filter of the entries in `m_entries` (duplicates left out), in memory
    // taken from `memory`, which then holds the list.
    void index(const std::shared_ptr<BulkMemory> &memory);
    bool holdsStanding(QByteArrayView standing) const;
    // The entry equal to the word (whose bytes stand as they are in a base), found by its hash; -1
    // for none.
    template<typename ByteOf>
    qsizetype find(QByteArrayView word, quint64 hash, ByteOf byteOf) const;

    // The block that holds the entries' bytes, the entries and the tables below.
    std::shared_ptr<const BulkMemory> m_memory;
    // The entries that a word of the code page can equal, as the bytes that stand for their
    // characters (each entry at its offset); an entry with a character that no byte of the code
    // page folds to is left out, as no word can equal it.
    const char *m_bytes = nullptr;
    Entry *m_entries = nullptr;
    qsizetype m_entryCount = 0;
    // A table of slots, each empty (0) or holding the upper half of an entry's hash and its index
    // plus one.
    quint64 *m_slots = nullptr;
    quint64 m_mask = 0;
    // Two bits set for each entry, by its hash, in one of these numbers: a word whose bits are not
    // both set is no entry. The numbers are few enough to stay in the processor's nearest caches,
    // where the table of slots would not, so most words are told apart without a look into it.
    const quint64 *m_filter = nullptr;
    quint64 m_filterMask = 0;
    // Whether some entry has that many bytes, so that most words of another length pass at once.
    std::vector<char> m_lengths;
    // Only for a code page with a character that folds into more than one: the entries case-folded,
    // as texts, against which the words are decoded and folded.
    QSet<QString> m_folded;
};
