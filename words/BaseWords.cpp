#include "words/BaseWords.h"

#include "platform/BulkMemory.h"
#include "platform/Cp1251.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Index of the first line end (CR or LF) from `from` on, or `size` when the text ends first. Eight
// bytes are looked at a time: a byte equal to CR or LF gives a zero byte after an exclusive or,
// and the lowest byte that the usual test for zero bytes marks is the first of them.
qsizetype lineEnd(const char *data, qsizetype from, qsizetype size)
{
    qsizetype i = from;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr quint64 ones = 0x0101010101010101ULL;
        constexpr quint64 highs = 0x8080808080808080ULL;
        for (; i + 8 <= size; i += 8) {
            quint64 block = 0;
            std::memcpy(&block, data + i, 8);
            const quint64 cr = block ^ (ones * '\r');
            const quint64 lf = block ^ (ones * '\n');
            const quint64 found = ((cr - ones) & ~cr & highs) | ((lf - ones) & ~lf & highs);
            if (found != 0)
                return i + std::countr_zero(found) / 8;
        }
    }
    while (i < size && data[i] != '\r' && data[i] != '\n')
        ++i;
    return i;
}

// Index where the line after the line end at `end` starts: CR LF is one line end.
qsizetype nextLineStart(const char *data, qsizetype end, qsizetype size)
{
    if (end < size && data[end] == '\r' && end + 1 < size && data[end + 1] == '\n')
        return end + 2;
    return end + 1;
}

// Calls line(start, end) for each line of the text after the first, as nextLineStart() and lineEnd()
// step through them. Where the processor compares sixteen bytes at once, the line ends of 64 bytes
// are found together as the bits of one number, and each line costs a step to the next bit.
template<typename Line>
void forEachLineAfterTheFirst(const char *data, qsizetype size, Line line)
{
    qsizetype start = 0;
    bool first = true;
    const auto ended = [&](qsizetype end) {
        // The LF of a CR LF, already stepped over.
        if (end < start)
            return;
        if (first)
            first = false;
        else
            line(start, end);
        start = nextLineStart(data, end, size);
    };
    qsizetype block = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; block + 64 <= size; block += 64) {
        quint64 ends = 0;
        for (int part = 0; part < 4; ++part) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + block + 16 * part));
            const __m128i found = _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf));
            ends |= quint64(quint32(_mm_movemask_epi8(found))) << (16 * part);
        }
        for (; ends != 0; ends &= ends - 1)
            ended(block + std::countr_zero(ends));
    }
#endif
    for (qsizetype end = lineEnd(data, std::max(block, start), size); end < size; end = lineEnd(data, start, size))
        ended(end);
    if (!first && start < size)
        line(start, size);
}

// The positions of one base's words while its lines are read, kept from base to base of the same
// thread so that reading many bases does not ask for memory again for each; the words of each base
// are then copied into a block of their exact size.
using Positions = std::array<std::vector<quint32>, wordClassCount>;

Positions &positionsAtHand()
{
    thread_local Positions positions;
    return positions;
}

// Positions of a very large base are not kept for the next one.
constexpr size_t keptPositions = 64 * 1024;

} // namespace

BaseWords::BaseWords(const QByteArray &bytes, const UnusedWords &unused, const std::shared_ptr<BulkMemory> &memory)
    : m_bytesOwner(std::make_shared<const QByteArray>(bytes))
    , m_data(static_cast<const QByteArray *>(m_bytesOwner.get())->constData())
    , m_bytesHeld(bytes.capacity())
{
    Q_ASSERT(bytes.size() <= maxSize);
    const void *nul = std::memchr(m_data, '\0', static_cast<size_t>(bytes.size()));
    m_textSize = nul ? static_cast<const char *>(nul) - m_data : bytes.size();
    placeWords(unused, memory);
}

BaseWords::BaseWords(QByteArrayView bytes, const std::shared_ptr<BulkMemory> &memory, const UnusedWords &unused)
    : m_bytesOwner(memory)
    , m_data(bytes.data())
    , m_bytesHeld(bytes.size())
{
    Q_ASSERT(bytes.size() <= maxSize);
    const void *nul = std::memchr(m_data, '\0', static_cast<size_t>(bytes.size()));
    m_textSize = nul ? static_cast<const char *>(nul) - m_data : bytes.size();
    placeWords(unused, memory);
}

BaseWords BaseWords::filtered(const UnusedWords &unused, const std::shared_ptr<BulkMemory> &memory) const
{
    BaseWords words;
    words.m_bytesOwner = m_bytesOwner;
    words.m_data = m_data;
    words.m_bytesHeld = m_bytesHeld;
    words.m_textSize = m_textSize;
    words.placeWords(unused, memory);
    return words;
}

void BaseWords::placeWords(const UnusedWords &unused, const std::shared_ptr<BulkMemory> &memory)
{
    Positions &positions = positionsAtHand();
    for (std::vector<quint32> &starts : positions)
        starts.clear();
    const char *data = m_data;
    const qsizetype size = m_textSize;
    const bool filtering = !unused.isEmpty();

    // The first line is the display name.
    forEachLineAfterTheFirst(data, size, [&](qsizetype start, qsizetype end) {
        const qsizetype length = end - start;
        // The codes are digits, which the code page keeps as they are: the line is classified on
        // its bytes as WordLines::classOf() does on its text.
        qsizetype wordStart = -1;
        WordClass wordClass = WordClass::Adverb;
        if (length >= 1 && data[start] == '3') {
            wordStart = start + 1;
        } else if (length >= 2 && (data[start] == '1' || data[start] == '2')
            && (data[start + 1] == '1' || data[start + 1] == '2')) {
            wordClass = data[start] == '1'
                ? (data[start + 1] == '1' ? WordClass::MasculineNoun : WordClass::FeminineNoun)
                : (data[start + 1] == '1' ? WordClass::MasculineAdjective : WordClass::FeminineAdjective);
            wordStart = start + 2;
        }
        if (wordStart >= 0
            && !(filtering && unused.holds(QByteArrayView(data + wordStart, end - wordStart), size - wordStart)))
            positions[static_cast<size_t>(wordClass)].push_back(static_cast<quint32>(wordStart));
    });

    size_t total = 0;
    for (const std::vector<quint32> &starts : positions)
        total += starts.size();
    quint32 *placed = nullptr;
    if (memory)
        placed = reinterpret_cast<quint32 *>(memory->take(qsizetype(total * sizeof(quint32))));
    if (placed) {
        m_startsOwner = memory;
    } else {
        std::shared_ptr<quint32[]> own(new quint32[std::max<size_t>(total, 1)]);
        placed = own.get();
        m_startsOwner = std::move(own);
    }
    for (size_t c = 0; c < positions.size(); ++c) {
        std::vector<quint32> &starts = positions[c];
        std::copy(starts.cbegin(), starts.cend(), placed);
        m_starts[c] = placed;
        m_counts[c] = qsizetype(starts.size());
        placed += starts.size();
        if (starts.capacity() > keptPositions) {
            starts.clear();
            starts.shrink_to_fit();
        }
    }
}

QString BaseWords::word(WordClass wordClass, qsizetype index) const
{
    const qsizetype start = m_starts[static_cast<size_t>(wordClass)][static_cast<size_t>(index)];
    const qsizetype end = lineEnd(m_data, start, m_textSize);
    return Cp1251::decode(QByteArrayView(m_data + start, end - start));
}

qsizetype BaseWords::memoryBytes() const
{
    qsizetype bytes = m_bytesHeld;
    for (const qsizetype count : m_counts)
        bytes += count * qsizetype(sizeof(quint32));
    return bytes;
}
