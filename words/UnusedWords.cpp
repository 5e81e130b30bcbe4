#include "words/UnusedWords.h"

#include "platform/BulkMemory.h"
#include "platform/Cp1251.h"
#include "platform/TextCompare.h"
#include "words/FoldedBytes.h"
#include "words/LineFile.h"

#include <QHash>
#include <QScopeGuard>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>
#include <span>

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
    QByteArray bytes;
    std::vector<Entry> found;
    for (const QString &entry : entries) {
        const QString folded = TextCompare::foldCase(entry);
        QByteArray standing(folded.size(), Qt::Uninitialized);
        bool inCodePage = true;
        for (qsizetype i = 0; inCodePage && i < folded.size(); ++i) {
            const int byte = table.byteOfFolded(folded[i].unicode());
            inCodePage = byte >= 0;
            standing[i] = static_cast<char>(byte);
        }
        if (!inCodePage)
            continue;
        found.push_back({ bytes.size(), standing.size() });
        bytes += standing;
    }
    // The entries' bytes and the entries go into the block with the table.
    const std::shared_ptr<BulkMemory> memory = BulkMemory::reserve(roomFor(bytes.size(), qsizetype(found.size())));
    if (!memory)
        throw std::bad_alloc();
    char *const text = memory->take(bytes.size());
    m_entries = reinterpret_cast<Entry *>(memory->take(qsizetype(found.size() * sizeof(Entry))));
    if ((!text && !bytes.isEmpty()) || (!m_entries && !found.empty()))
        throw std::bad_alloc();
    if (!bytes.isEmpty())
        std::memcpy(text, bytes.constData(), size_t(bytes.size()));
    if (!found.empty())
        std::memcpy(m_entries, found.data(), found.size() * sizeof(Entry));
    m_bytes = text;
    m_entryCount = qsizetype(found.size());
    index(memory);
}

UnusedWords UnusedWords::fromLineFile(QByteArrayView bytes)
{
    const FoldTable &table = foldTable();
    if (!table.complete) {
        UnusedWords unused;
        for (const QString &entry : LineFile::split(bytes))
            unused.m_folded.insert(TextCompare::foldCase(entry));
        return unused;
    }
    const std::shared_ptr<BulkMemory> memory = BulkMemory::reserve(roomFor(bytes.size(), bytes.size() + 1));
    char *const text = memory ? memory->take(bytes.size()) : nullptr;
    if (!text && !bytes.isEmpty())
        throw std::bad_alloc();
    if (!bytes.isEmpty())
        std::memcpy(text, bytes.data(), size_t(bytes.size()));
    return fromTextIn(text, bytes.size(), memory);
}

UnusedWords UnusedWords::read(const QString &path, FileStamp *stamp)
{
    if (!foldTable().complete)
        return fromLineFile(LineFile::readBytes(path, stamp));
    // The file is read straight into the block that is to hold the list.
    std::shared_ptr<BulkMemory> memory;
    QByteArray held;
    const QByteArrayView bytes = LineFile::readBytes(
        path, stamp,
        [&memory](qsizetype size) {
            // At most one line for each byte and one more.
            memory = BulkMemory::reserve(roomFor(size, size));
            return memory ? memory->take(size) : nullptr;
        },
        held);
    if (!held.isEmpty())
        return fromLineFile(bytes);
    return fromTextIn(const_cast<char *>(bytes.data()), bytes.size(), memory);
}

qsizetype UnusedWords::roomFor(qsizetype bytes, qsizetype entries)
{
    // The pieces as index() sizes them, each with room to be aligned.
    const size_t count = size_t(std::max<qsizetype>(entries, 1));
    const size_t filterWords = std::bit_ceil(std::max<size_t>(1, count / 4));
    const size_t slotCount = std::bit_ceil(count * 2);
    constexpr qsizetype alignment = 64;
    return bytes + qsizetype(count * sizeof(Entry) + (filterWords + slotCount) * sizeof(quint64)) + 4 * alignment;
}

UnusedWords UnusedWords::fromTextIn(char *text, qsizetype size, const std::shared_ptr<BulkMemory> &memory)
{
    UnusedWords unused;
    const FoldTable &table = foldTable();
    // The text ends at a NUL; lines end at CR LF, a lone CR or a lone LF, as LineFile::split() has it.
    const char *const nul = size > 0 ? static_cast<const char *>(std::memchr(text, '\0', size_t(size))) : nullptr;
    if (nul)
        size = nul - text;
    qsizetype lines = 0;
    for (qsizetype i = 0; i < size; ++i)
        lines += text[i] == '\r' || text[i] == '\n';
    unused.m_entries = reinterpret_cast<Entry *>(memory->take((lines + 1) * qsizetype(sizeof(Entry))));
    if (!unused.m_entries)
        throw std::bad_alloc();
    const auto add = [&unused](qsizetype start, qsizetype end) {
        unused.m_entries[unused.m_entryCount++] = { start, end - start };
    };
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        add(start, i);
        if (text[i] == '\r' && i + 1 < size && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        add(start, size);
    // Each byte becomes the byte standing for it; the line ends, which no other byte folds to, stay.
    for (qsizetype i = 0; i < size; ++i)
        text[i] = static_cast<char>(table.byteOf[static_cast<unsigned char>(text[i])]);
    unused.m_bytes = text;
    unused.index(memory);
    return unused;
}

void UnusedWords::index(const std::shared_ptr<BulkMemory> &memory)
{
    m_memory = memory;
    // What was taken for lines that the text did not have goes back.
    const auto trim = qScopeGuard([&memory] { memory->trim(); });
    if (m_entryCount == 0)
        return;
    const size_t entryCount = size_t(m_entryCount);
    // Sixteen bits of the filter for each entry: about one word in fifty that is no entry has both
    // its bits set.
    const size_t filterWords = std::bit_ceil(std::max<size_t>(1, entryCount / 4));
    // At most half the slots are taken, so a search meets an empty slot soon.
    const size_t slotCount = std::bit_ceil(entryCount * 2);
    auto *const filter = reinterpret_cast<quint64 *>(memory->take(qsizetype(filterWords * sizeof(quint64))));
    m_slots = reinterpret_cast<quint64 *>(memory->take(qsizetype(slotCount * sizeof(quint64))));
    if (!filter || !m_slots)
        throw std::bad_alloc();
    std::fill_n(filter, filterWords, 0);
    std::fill_n(m_slots, slotCount, 0);
    m_filter = filter;
    m_filterMask = filterWords - 1;
    m_mask = slotCount - 1;
    // The entries are kept in place, each after the last one kept: a duplicate is found among those.
    size_t kept = 0;
    m_entryCount = 0;
    for (size_t i = 0; i < entryCount; ++i) {
        const Entry candidate = m_entries[i];
        const QByteArrayView standing(m_bytes + candidate.offset, candidate.size);
        const quint64 hash = hashOf(standing.data(), standing.size());
        if (find(standing, hash, [](unsigned char byte) { return byte; }) >= 0)
            continue;
        m_entries[kept++] = candidate;
        m_entryCount = qsizetype(kept);
        filter[filterIndex(hash, m_filterMask)] |= filterBits(hash);
        size_t slot = hash & m_mask;
        while (m_slots[slot] != 0)
            slot = (slot + 1) & m_mask;
        m_slots[slot] = (hash & 0xffffffff00000000ULL) | quint64(kept);
        if (qsizetype(m_lengths.size()) <= standing.size())
            m_lengths.resize(size_t(standing.size()) + 1, 0);
        m_lengths[size_t(standing.size())] = 1;
    }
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
        const unsigned char *entryBytes = reinterpret_cast<const unsigned char *>(m_bytes + entry.offset);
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
    if (m_entryCount != other.m_entryCount || m_folded != other.m_folded)
        return false;
    for (const Entry &entry : std::span(m_entries, size_t(m_entryCount))) {
        if (!other.holdsStanding(QByteArrayView(m_bytes + entry.offset, entry.size)))
            return false;
    }
    return true;
}
