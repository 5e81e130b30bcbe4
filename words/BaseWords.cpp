#include "words/BaseWords.h"

#include "platform/Cp1251.h"

#include <cstring>

namespace {

// Index of the first line end (CR or LF) from `from` on, or `size` when the text ends first.
qsizetype lineEnd(const char *data, qsizetype from, qsizetype size)
{
    qsizetype i = from;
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

} // namespace

BaseWords::BaseWords(const QByteArray &bytes, const UnusedWords &unused)
    : m_bytes(bytes)
{
    Q_ASSERT(bytes.size() <= maxSize);
    const char *data = m_bytes.constData();
    const void *nul = std::memchr(data, '\0', static_cast<size_t>(m_bytes.size()));
    m_textSize = nul ? static_cast<const char *>(nul) - data : m_bytes.size();
    const qsizetype size = m_textSize;
    const bool filtering = !unused.isEmpty();

    // The first line is the display name.
    qsizetype start = nextLineStart(data, lineEnd(data, 0, size), size);
    while (start < size) {
        const qsizetype end = lineEnd(data, start, size);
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
        if (wordStart >= 0 && !(filtering && unused.holds(QByteArrayView(data + wordStart, end - wordStart))))
            m_starts[static_cast<size_t>(wordClass)].push_back(static_cast<quint32>(wordStart));
        start = nextLineStart(data, end, size);
    }
    for (std::vector<quint32> &starts : m_starts)
        starts.shrink_to_fit();
}

QString BaseWords::word(WordClass wordClass, qsizetype index) const
{
    const qsizetype start = m_starts[static_cast<size_t>(wordClass)][static_cast<size_t>(index)];
    const char *data = m_bytes.constData();
    const qsizetype end = lineEnd(data, start, m_textSize);
    return Cp1251::decode(QByteArrayView(data + start, end - start));
}

qsizetype BaseWords::memoryBytes() const
{
    qsizetype bytes = m_bytes.capacity();
    for (const std::vector<quint32> &starts : m_starts)
        bytes += qsizetype(starts.capacity() * sizeof(quint32));
    return bytes;
}
