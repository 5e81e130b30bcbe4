#include "words/UnusedWords.h"

#include "platform/Cp1251.h"
#include "platform/TextCompare.h"

#include <array>
#include <bit>

namespace {

// The folded character of each byte of the code page. A byte whose character folds into more than
// one character (none does in this code page) is marked, and a word holding it takes the long way.
struct FoldTable
{
    std::array<char16_t, 256> folded {};
    std::array<bool, 256> single {};
    bool allSingle = true;
};

const FoldTable &foldTable()
{
    static const FoldTable table = [] {
        FoldTable made;
        for (int byte = 0; byte < 256; ++byte) {
            const QString folded = TextCompare::foldCase(QString(QChar(Cp1251::table()[static_cast<size_t>(byte)])));
            made.single[static_cast<size_t>(byte)] = folded.size() == 1;
            made.folded[static_cast<size_t>(byte)] = folded.isEmpty() ? u'\0' : folded[0].unicode();
            made.allSingle = made.allSingle && folded.size() == 1;
        }
        return made;
    }();
    return table;
}

// FNV-1a over the characters, then mixed so that the low bits (the slot) depend on all of them.
constexpr quint32 hashStart = 2166136261u;

constexpr quint32 hashStep(quint32 hash, char16_t c)
{
    return (hash ^ c) * 16777619u;
}

constexpr quint32 hashEnd(quint32 hash)
{
    hash ^= hash >> 16;
    hash *= 0x7feb352du;
    hash ^= hash >> 15;
    return hash;
}

quint32 hashOf(QStringView text)
{
    quint32 hash = hashStart;
    for (const QChar c : text)
        hash = hashStep(hash, c.unicode());
    return hashEnd(hash);
}

} // namespace

UnusedWords::UnusedWords(const QStringList &entries)
{
    for (const QString &entry : entries) {
        const QString folded = TextCompare::foldCase(entry);
        if (m_folded.contains(folded))
            continue;
        m_folded.insert(folded);
        m_entries.append(folded);
        if (m_lengths.size() <= folded.size())
            m_lengths.resize(folded.size() + 1);
        m_lengths[folded.size()] = true;
    }
    if (m_entries.isEmpty())
        return;
    // At most half the slots are taken, so a search meets an empty slot soon.
    const size_t slotCount = std::bit_ceil(static_cast<size_t>(m_entries.size()) * 2);
    m_slots.assign(slotCount, 0);
    m_mask = static_cast<quint32>(slotCount - 1);
    for (qsizetype index = 0; index < m_entries.size(); ++index) {
        const quint32 hash = hashOf(m_entries[index]);
        size_t slot = slotOf(hash);
        while (m_slots[slot] != 0)
            slot = (slot + 1) & m_mask;
        m_slots[slot] = (quint64(hash) << 32) | quint64(index + 1);
    }
}

bool UnusedWords::holds(QByteArrayView word) const
{
    if (m_entries.isEmpty())
        return false;
    const FoldTable &table = foldTable();
    if (!table.allSingle)
        return holdsFolded(TextCompare::foldCase(Cp1251::decode(word)));
    // Every character is one byte and folds into one character: only an entry of the word's length
    // can equal it, and its characters are compared with the folded bytes where they stand.
    if (word.size() >= m_lengths.size() || !m_lengths[word.size()])
        return false;
    quint32 hash = hashStart;
    for (const char byte : word)
        hash = hashStep(hash, table.folded[static_cast<unsigned char>(byte)]);
    hash = hashEnd(hash);
    for (size_t slot = slotOf(hash); m_slots[slot] != 0; slot = (slot + 1) & m_mask) {
        if (quint32(m_slots[slot] >> 32) != hash)
            continue;
        const QString &entry = m_entries[qsizetype(m_slots[slot] & 0xffffffffu) - 1];
        if (entry.size() != word.size())
            continue;
        bool equal = true;
        for (qsizetype i = 0; equal && i < word.size(); ++i)
            equal = entry[i].unicode() == table.folded[static_cast<unsigned char>(word[i])];
        if (equal)
            return true;
    }
    return false;
}

bool UnusedWords::holdsFolded(QStringView folded) const
{
    const quint32 hash = hashOf(folded);
    for (size_t slot = slotOf(hash); m_slots[slot] != 0; slot = (slot + 1) & m_mask) {
        if (quint32(m_slots[slot] >> 32) == hash && m_entries[qsizetype(m_slots[slot] & 0xffffffffu) - 1] == folded)
            return true;
    }
    return false;
}
