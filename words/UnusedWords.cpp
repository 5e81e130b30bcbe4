#include "words/UnusedWords.h"

#include "platform/Cp1251.h"
#include "platform/TextCompare.h"
#include "words/FoldedBytes.h"
#include "words/LineFile.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace {

using FoldedBytes::foldTable;
using FoldedBytes::FoldTable;
using FoldedBytes::hashOf;

} // namespace

UnusedWords::UnusedWords(const QStringList &entries)
{
    const FoldTable &table = foldTable();
    if (!table.complete) {
        for (const QString &entry : entries)
            m_folded.insert(TextCompare::foldCase(entry));
        return;
    }
    for (const QString &entry : entries) {
        const QString folded = TextCompare::foldCase(entry);
        QByteArray standing(folded.size(), Qt::Uninitialized);
        bool inCodePage = true;
        for (qsizetype i = 0; inCodePage && i < folded.size(); ++i) {
            const int byte = table.byteOfFolded(folded[i].unicode());
            inCodePage = byte >= 0;
            standing[i] = static_cast<char>(byte);
        }
        if (inCodePage)
            addStanding(standing);
    }
    index();
}

UnusedWords UnusedWords::fromLineFile(QByteArrayView bytes)
{
    UnusedWords unused;
    const FoldTable &table = foldTable();
    if (!table.complete) {
        for (const QString &entry : LineFile::split(bytes))
            unused.m_folded.insert(TextCompare::foldCase(entry));
        return unused;
    }
    // The text ends at a NUL; lines end at CR LF, a lone CR or a lone LF, as LineFile::split() has it.
    const qsizetype nul = bytes.indexOf('\0');
    const QByteArrayView text = nul >= 0 ? bytes.first(nul) : bytes;
    // Each line goes straight into the entries' bytes, each byte as the byte standing for it.
    unused.m_bytes.reserve(text.size());
    unused.m_entries.reserve(size_t(text.count('\n')) + 1);
    const auto add = [&](QByteArrayView line) {
        const qsizetype offset = unused.m_bytes.size();
        unused.m_bytes.resize(offset + line.size());
        char *const out = unused.m_bytes.data() + offset;
        for (qsizetype i = 0; i < line.size(); ++i)
            out[i] = static_cast<char>(table.byteOf[static_cast<unsigned char>(line[i])]);
        unused.m_entries.push_back({ offset, line.size() });
    };
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        add(text.sliced(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        add(text.sliced(start));
    unused.index();
    return unused;
}

void UnusedWords::addStanding(QByteArrayView standing)
{
    // Entries are kept one after the other; the duplicates go when the table is built.
    m_entries.push_back({ m_bytes.size(), standing.size() });
    m_bytes += standing;
}

void UnusedWords::index()
{
    if (m_entries.empty())
        return;
    // Sixteen bits of the filter for each entry: about one word in fifty that is no entry has both
    // its bits set.
    const size_t filterWords = std::bit_ceil(std::max<size_t>(1, m_entries.size() / 4));
    m_filter.assign(filterWords, 0);
    m_filterMask = filterWords - 1;
    // At most half the slots are taken, so a search meets an empty slot soon.
    const size_t slotCount = std::bit_ceil(m_entries.size() * 2);
    m_slots.assign(slotCount, 0);
    m_mask = slotCount - 1;
    // The entries are kept in place, each after the last one kept: a duplicate is found among those.
    size_t kept = 0;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry candidate = m_entries[i];
        const QByteArrayView standing(m_bytes.constData() + candidate.offset, candidate.size);
        const quint64 hash = hashOf(standing.data(), standing.size());
        if (find(standing, hash, [](unsigned char byte) { return byte; }) >= 0)
            continue;
        m_entries[kept++] = candidate;
        m_filter[filterIndex(hash, m_filterMask)] |= filterBits(hash);
        size_t slot = hash & m_mask;
        while (m_slots[slot] != 0)
            slot = (slot + 1) & m_mask;
        m_slots[slot] = (hash & 0xffffffff00000000ULL) | quint64(kept);
        if (qsizetype(m_lengths.size()) <= standing.size())
            m_lengths.resize(size_t(standing.size()) + 1, 0);
        m_lengths[size_t(standing.size())] = 1;
    }
    m_entries.resize(kept);
}

template<typename ByteOf>
qsizetype UnusedWords::find(QByteArrayView word, quint64 hash, ByteOf byteOf) const
{
    const qsizetype size = word.size();
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(word.data());
    for (size_t slot = hash & m_mask; m_slots[slot] != 0; slot = (slot + 1) & m_mask) {
        if ((m_slots[slot] & 0xffffffff00000000ULL) != (hash & 0xffffffff00000000ULL))
            continue;
        const qsizetype index = qsizetype(m_slots[slot] & 0xffffffffULL) - 1;
        const Entry &entry = m_entries[size_t(index)];
        if (entry.size != size)
            continue;
        const unsigned char *entryBytes = reinterpret_cast<const unsigned char *>(m_bytes.constData() + entry.offset);
        qsizetype same = 0;
        while (same < size && entryBytes[same] == byteOf(bytes[same]))
            ++same;
        if (same == size)
            return index;
    }
    return -1;
}

bool UnusedWords::holds(QByteArrayView word) const
{
    return holds(word, word.size());
}

bool UnusedWords::holdsFolded(QByteArrayView word) const
{
    // The entries are texts only where the code page does not fold byte by byte.
    return m_folded.contains(TextCompare::foldCase(Cp1251::decode(word)));
}

bool UnusedWords::holdsHashed(QByteArrayView word, quint64 hash) const
{
    const FoldTable &table = foldTable();
    return find(word, hash, [&table](unsigned char byte) { return table.byteOf[byte]; }) >= 0;
}

bool UnusedWords::holdsStanding(QByteArrayView standing) const
{
    if (standing.size() >= qsizetype(m_lengths.size()) || !m_lengths[size_t(standing.size())])
        return false;
    return find(standing, hashOf(standing.data(), standing.size()), [](unsigned char byte) { return byte; }) >= 0;
}

bool UnusedWords::operator==(const UnusedWords &other) const
{
    if (m_entries.size() != other.m_entries.size() || m_folded != other.m_folded)
        return false;
    for (const Entry &entry : m_entries) {
        if (!other.holdsStanding(QByteArrayView(m_bytes.constData() + entry.offset, entry.size)))
            return false;
    }
    return true;
}
