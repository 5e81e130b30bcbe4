#pragma once

#include <QByteArrayView>
#include <QtGlobal>

// Four-character code of a RIFF chunk as it reads from the file: fourCC("RIFF").
constexpr quint32 fourCC(const char (&code)[5])
{
    return quint32(quint8(code[0])) | quint32(quint8(code[1])) << 8 | quint32(quint8(code[2])) << 16
        | quint32(quint8(code[3])) << 24;
}

// Little-endian fields of the RIFF, DIB and icon headers. The caller has checked that the bytes
// are there.
inline quint16 readLE16(QByteArrayView data, qsizetype pos)
{
    return quint16(quint8(data[pos]) | quint8(data[pos + 1]) << 8);
}

inline quint32 readLE32(QByteArrayView data, qsizetype pos)
{
    return quint32(readLE16(data, pos)) | quint32(readLE16(data, pos + 2)) << 16;
}

inline qint32 readLE32Signed(QByteArrayView data, qsizetype pos)
{
    return qint32(readLE32(data, pos));
}

// One chunk: its code, for "RIFF" and "LIST" chunks the list type, and its payload (for lists the
// part after the list type).
struct RiffChunk
{
    quint32 id = 0;
    quint32 listType = 0;
    QByteArrayView payload;

    bool isList() const { return id == fourCC("RIFF") || id == fourCC("LIST"); }
};

// Walks the chunks that follow one another in a stretch of a RIFF file. Each chunk is an 8-byte
// header (code, payload size) followed by the payload, padded to an even length. A chunk whose
// payload runs past the end of the stretch marks the stretch as damaged and ends the walk; a
// tail too short for a chunk header is padding and ends it quietly.
class RiffChunks
{
public:
    explicit RiffChunks(QByteArrayView data)
        : m_data(data)
    { }

    // The next chunk, or false at the end of the stretch or when it is damaged.
    bool next(RiffChunk &chunk);
    bool isDamaged() const { return m_damaged; }

private:
    QByteArrayView m_data;
    qsizetype m_pos = 0;
    bool m_damaged = false;
};

// The chunks of a RIFF file of the given form type ("ACON", "AVI "): what follows the 12-byte file
// header, up to the end the header gives. False when the data is not such a file. A size larger
// than the data is taken to mean the end of the data, so that a cut file is found out by the
// chunk that is cut.
bool riffBody(QByteArrayView data, quint32 formType, QByteArrayView *body);
