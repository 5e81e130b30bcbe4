#include "platform/media/ChmCheck.h"

#include "platform/media/RiffChunks.h"

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Sizes and limits of the structures, as the library reads them.
constexpr qsizetype itsfV2Size = 0x58;
constexpr qsizetype itsfV3Size = 0x60;
constexpr qsizetype itspSize = 0x54;
constexpr qsizetype chunkHeaderSize = 20;
constexpr qsizetype indexHeaderSize = 8;
constexpr quint32 minChunkSize = 0x40;
constexpr quint32 maxChunkSize = 0x10000;
constexpr qsizetype maxPathLength = 512;
constexpr qsizetype controlDataSize = 0x18;
constexpr qsizetype maxControlDataSize = 256;
constexpr qsizetype resetTableSize = 0x28;

quint64 readLE64(QByteArrayView data, qsizetype pos)
{
    return quint64(readLE32(data, pos)) | quint64(readLE32(data, pos + 4)) << 32;
}

// A variable-length number of the directory: 7 bits a byte, high bit set on all but the last.
std::optional<quint64> readEncInt(QByteArrayView data, qsizetype &pos, qsizetype end)
{
    quint64 value = 0;
    for (int i = 0; i < 9 && pos < end; ++i) {
        const quint8 b = quint8(data[pos++]);
        value = value << 7 | (b & 0x7f);
        if (!(b & 0x80))
            return value;
    }
    return std::nullopt;
}

struct Object
{
    quint64 section = 0;
    quint64 start = 0;
    quint64 length = 0;
};

// The library has two sections: 0 stored as is, 1 compressed; it takes every other number for 1.
constexpr quint64 uncompressedSection = 0;
constexpr quint64 compressedSection = 1;

// The library compares names without regard to case.
bool sameName(QByteArrayView a, const char *b)
{
    return a.compare(QByteArrayView(b), Qt::CaseInsensitive) == 0;
}

class Checker
{
public:
    Checker(QByteArrayView file, QString *error)
        : m_file(file)
        , m_error(error)
    { }

    bool run();

private:
    bool fail(const QString &reason)
    {
        *m_error = reason;
        return false;
    }
    bool readHeaders();
    bool readChunk(quint32 number);
    bool readListingChunk(QByteArrayView chunk);
    bool readIndexChunk(QByteArrayView chunk, quint32 number);
    // The bytes of an object stored uncompressed, or nothing when they are not all in the file.
    std::optional<QByteArrayView> uncompressed(const Object &object) const;
    bool checkCompression();
    bool checkControlData(const Object &object);
    bool checkResetTable(const Object &object);

    QByteArrayView m_file;
    QString *m_error;
    quint64 m_directoryStart = 0;
    quint64 m_contentStart = 0;
    quint32 m_chunkSize = 0;
    quint32 m_chunkCount = 0;
    QList<bool> m_isListing;
    // Every entry of the objects of the compressed section: the library may find any of them.
    QList<Object> m_content;
    QList<Object> m_resetTable;
    QList<Object> m_controlData;
};

bool Checker::run()
{
    if (!readHeaders())
        return false;
    m_isListing.resize(m_chunkCount);
    for (quint32 i = 0; i < m_chunkCount; ++i) {
        const QByteArrayView chunk
            = m_file.sliced(qsizetype(m_directoryStart) + itspSize + qsizetype(i) * m_chunkSize, m_chunkSize);
        m_isListing[i] = chunk.first(4) == QByteArrayView("PMGL");
    }
    for (quint32 i = 0; i < m_chunkCount; ++i) {
        if (!readChunk(i))
            return false;
    }
    return checkCompression();
}

bool Checker::readHeaders()
{
    const quint64 size = quint64(m_file.size());
    if (m_file.size() < itsfV2Size || m_file.first(4) != QByteArrayView("ITSF"))
        return fail(u"no compiled help file header"_s);
    const quint32 version = readLE32(m_file, 4);
    const quint32 headerSize = readLE32(m_file, 8);
    if ((version != 2 && version != 3) || headerSize < (version == 3 ? itsfV3Size : itsfV2Size) || headerSize > size
        || (version == 3 && m_file.size() < itsfV3Size))
        return fail(u"unknown compiled help file header (version %1)"_s.arg(version));
    m_directoryStart = readLE64(m_file, 0x48);
    const quint64 directorySize = readLE64(m_file, 0x50);
    if (m_directoryStart > size || directorySize > size - m_directoryStart || directorySize < quint64(itspSize))
        return fail(u"directory outside the file"_s);
    m_contentStart = version == 3 ? readLE64(m_file, 0x58) : m_directoryStart + directorySize;
    if (m_contentStart > size)
        return fail(u"content outside the file"_s);

    const QByteArrayView itsp = m_file.sliced(qsizetype(m_directoryStart), itspSize);
    if (itsp.first(4) != QByteArrayView("ITSP") || readLE32(itsp, 4) != 1 || readLE32(itsp, 8) != itspSize)
        return fail(u"unknown directory header"_s);
    m_chunkSize = readLE32(itsp, 0x10);
    const qint32 root = readLE32Signed(itsp, 0x1c);
    const qint32 firstListing = readLE32Signed(itsp, 0x20);
    m_chunkCount = readLE32(itsp, 0x2c);
    if (m_chunkSize < minChunkSize || m_chunkSize > maxChunkSize)
        return fail(u"directory chunks of %1 bytes"_s.arg(m_chunkSize));
    if (m_chunkCount == 0 || quint64(m_chunkCount) * m_chunkSize > directorySize - itspSize)
        return fail(u"directory chunks outside the directory"_s);
    if (root < -1 || root >= qint64(m_chunkCount) || firstListing < 0 || firstListing >= qint64(m_chunkCount))
        return fail(u"directory root outside the directory"_s);
    return true;
}

bool Checker::readChunk(quint32 number)
{
    const QByteArrayView chunk
        = m_file.sliced(qsizetype(m_directoryStart) + itspSize + qsizetype(number) * m_chunkSize, m_chunkSize);
    if (m_isListing[number])
        return readListingChunk(chunk);
    if (chunk.first(4) == QByteArrayView("PMGI"))
        return readIndexChunk(chunk, number);
    // Other chunks (the library never reads them unless the index points there) are left alone.
    return true;
}

// A listing chunk: header, entries (name, section, start, length), free space with the quick
// reference table at the end.
bool Checker::readListingChunk(QByteArrayView chunk)
{
    const quint32 freeSpace = readLE32(chunk, 4);
    if (freeSpace > m_chunkSize - chunkHeaderSize)
        return fail(u"damaged directory chunk"_s);
    const qsizetype end = m_chunkSize - freeSpace;
    qsizetype pos = chunkHeaderSize;
    while (pos < end) {
        const std::optional<quint64> nameLength = readEncInt(chunk, pos, end);
        if (!nameLength || *nameLength > quint64(maxPathLength) || *nameLength > quint64(end - pos))
            return fail(u"damaged directory entry"_s);
        const QByteArrayView name = chunk.sliced(pos, qsizetype(*nameLength));
        pos += qsizetype(*nameLength);
        const std::optional<quint64> section = readEncInt(chunk, pos, end);
        const std::optional<quint64> start = readEncInt(chunk, pos, end);
        const std::optional<quint64> length = readEncInt(chunk, pos, end);
        if (!section || !start || !length)
            return fail(u"damaged directory entry"_s);
        if (*section > compressedSection)
            return fail(u"directory entry in an unknown section"_s);
        const Object object { *section, *start, *length };
        if (sameName(name, "::DataSpace/Storage/MSCompressed/Content"))
            m_content.append(object);
        else if (sameName(name,
                     "::DataSpace/Storage/MSCompressed/Transform/"
                     "{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/InstanceData/ResetTable"))
            m_resetTable.append(object);
        else if (sameName(name, "::DataSpace/Storage/MSCompressed/ControlData"))
            m_controlData.append(object);
    }
    return true;
}

// An index chunk: header, entries (name, chunk number), free space. The library follows the
// numbers down to a listing chunk; to be sure it gets there, an index chunk may only point to
// listing chunks and to index chunks before it.
bool Checker::readIndexChunk(QByteArrayView chunk, quint32 number)
{
    const quint32 freeSpace = readLE32(chunk, 4);
    if (freeSpace > m_chunkSize - indexHeaderSize)
        return fail(u"damaged directory index"_s);
    const qsizetype end = m_chunkSize - freeSpace;
    qsizetype pos = indexHeaderSize;
    while (pos < end) {
        const std::optional<quint64> nameLength = readEncInt(chunk, pos, end);
        if (!nameLength || *nameLength > quint64(maxPathLength) || *nameLength > quint64(end - pos))
            return fail(u"damaged directory index entry"_s);
        pos += qsizetype(*nameLength);
        const std::optional<quint64> target = readEncInt(chunk, pos, end);
        if (!target || *target >= m_chunkCount || (!m_isListing[qsizetype(*target)] && *target >= number))
            return fail(u"directory index points astray"_s);
    }
    return true;
}

std::optional<QByteArrayView> Checker::uncompressed(const Object &object) const
{
    const quint64 available = quint64(m_file.size()) - m_contentStart;
    if (object.section != uncompressedSection || object.start > available || object.length > available - object.start)
        return std::nullopt;
    return m_file.sliced(qsizetype(m_contentStart + object.start), qsizetype(object.length));
}

// The library uses the compressed section when it finds its three objects stored as is. Then it
// reads the control data and the reset table, and divides by their window and block sizes; it
// does so even after finding them damaged. So every such entry the library might find must be
// whole and make sense.
bool Checker::checkCompression()
{
    auto storedAsIs = [](const QList<Object> &entries) {
        return std::any_of(entries.cbegin(), entries.cend(),
            [](const Object &object) { return object.section == uncompressedSection; });
    };
    if (!storedAsIs(m_content) || !storedAsIs(m_resetTable) || !storedAsIs(m_controlData))
        return true;
    for (const Object &object : std::as_const(m_controlData)) {
        if (object.section == uncompressedSection && !checkControlData(object))
            return false;
    }
    for (const Object &object : std::as_const(m_resetTable)) {
        if (object.section == uncompressedSection && !checkResetTable(object))
            return false;
    }
    for (const Object &object : std::as_const(m_content)) {
        if (object.section == uncompressedSection && !uncompressed(object))
            return fail(u"compressed content outside the file"_s);
    }
    return true;
}

// The LZX control data: size, "LZXC", version, reset interval, window size, windows per reset; in
// version 2 the interval and the window are counted in units of 32 KB.
bool Checker::checkControlData(const Object &object)
{
    const std::optional<QByteArrayView> control = uncompressed(object);
    if (!control || control->size() < controlDataSize || control->size() > maxControlDataSize
        || control->sliced(4, 4) != QByteArrayView("LZXC"))
        return fail(u"damaged compression control data"_s);
    const quint32 version = readLE32(*control, 8);
    quint64 resetInterval = readLE32(*control, 12);
    quint64 windowSize = readLE32(*control, 16);
    const quint32 windowsPerReset = readLE32(*control, 20);
    if (version == 2) {
        resetInterval *= 0x8000;
        windowSize *= 0x8000;
    }
    const bool windowOk = windowSize >= 0x8000 && windowSize <= 0x200000 && (windowSize & (windowSize - 1)) == 0;
    if ((version != 1 && version != 2) || !windowOk || resetInterval == 0 || resetInterval % (windowSize / 2) != 0
        || windowsPerReset == 0 || resetInterval / (windowSize / 2) * windowsPerReset > 0xffffffffu)
        return fail(u"unusable compression control data"_s);
    return true;
}

// The reset table: version, number of blocks, entry size, table offset, uncompressed and
// compressed lengths, block size, then the table of block offsets.
bool Checker::checkResetTable(const Object &object)
{
    const std::optional<QByteArrayView> table = uncompressed(object);
    if (!table || table->size() < resetTableSize)
        return fail(u"damaged compression reset table"_s);
    const quint32 blockCount = readLE32(*table, 4);
    const quint32 tableOffset = readLE32(*table, 12);
    const quint64 blockSize = readLE64(*table, 32);
    if (readLE32(*table, 0) != 2 || blockSize == 0 || blockSize > 0x200000 || tableOffset > quint64(table->size())
        || quint64(blockCount) * 8 > quint64(table->size()) - tableOffset)
        return fail(u"unusable compression reset table"_s);
    return true;
}

} // namespace

namespace ChmCheck {

bool isSafe(QByteArrayView file, QString *errorString)
{
    QString error;
    const bool safe = Checker(file, &error).run();
    if (!safe && errorString)
        *errorString = error;
    return safe;
}

} // namespace ChmCheck
