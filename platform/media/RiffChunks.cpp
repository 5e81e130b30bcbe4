/*
 * Walks RIFF chunks by moving a position over a view, so payloads point into the caller's data and
 * nothing is copied.
 */
#include "platform/media/RiffChunks.h"

bool RiffChunks::next(RiffChunk &chunk)
{
    // Damage is permanent: after it, each further call returns false.
    if (m_damaged || m_data.size() - m_pos < 8)
        return false;
    const quint32 id = readLE32(m_data, m_pos);
    const qsizetype size = readLE32(m_data, m_pos + 4);
    const qsizetype start = m_pos + 8;
    if (size > m_data.size() - start) {
        m_damaged = true;
        return false;
    }
    chunk.id = id;
    chunk.listType = 0;
    chunk.payload = m_data.sliced(start, size);
    if (chunk.isList()) {
        // A list's size includes its 4-byte type, so anything smaller cannot be a list.
        if (size < 4) {
            m_damaged = true;
            return false;
        }
        chunk.listType = readLE32(chunk.payload, 0);
        chunk.payload = chunk.payload.sliced(4);
    }
    // The pad byte after an odd payload may be missing at the very end of a file.
    m_pos = qMin(start + size + (size & 1), m_data.size());
    return true;
}

bool riffBody(QByteArrayView data, quint32 formType, QByteArrayView *body)
{
    if (data.size() < 12 || readLE32(data, 0) != fourCC("RIFF") || readLE32(data, 8) != formType)
        return false;
    // The size in the header counts the form type too, hence size - 4; values below 4 give an
    // empty body.
    const qsizetype size = readLE32(data, 4);
    *body = data.sliced(12, qBound<qsizetype>(0, size - 4, data.size() - 12));
    return true;
}
