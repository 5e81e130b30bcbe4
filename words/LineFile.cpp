#include "words/LineFile.h"

#include "platform/AtomicFile.h"
#include "platform/Cp1251.h"
#include "platform/GrumbexError.h"
#include "platform/TaskGroup.h"
#include "words/FilePath.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>

#include <cerrno>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file open for reading, or an error; only a regular file is a file to read. It is read with the
// system's calls directly, so that reading many files costs no more calls than the reading takes.
class ReadHandle
{
public:
    ReadHandle(const QString &path, FileStamp *stamp)
        : m_path(path)
        , m_handle(FilePath::openRegularFile(path, stamp))
    {
        if (m_handle < 0)
            throw GrumbexError::cannotOpenFile(path);
    }
    ~ReadHandle() { ::close(m_handle); }
    ReadHandle(const ReadHandle &) = delete;
    ReadHandle &operator=(const ReadHandle &) = delete;

    // Reads up to `size` bytes, fewer only where the file ends: where a read gives fewer than asked
    // for, or none. A read that gives fewer than asked for once `atEnd` bytes are in is taken as the
    // end without asking again, as a regular file gives fewer only at its end.
    qint64 read(char *buffer, qint64 size, qint64 atEnd = -1)
    {
        qint64 done = 0;
        while (done < size) {
            const ssize_t got = ::read(m_handle, buffer + done, size_t(size - done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                throw GrumbexError::cannotOpenFile(m_path);
            if (got == 0)
                break;
            done += got;
            if (atEnd >= 0 && done >= atEnd && done < size)
                break;
        }
        return done;
    }

    // Whatever is left to the end of the file.
    QByteArray readRest()
    {
        QByteArray rest;
        char block[16 * 1024];
        while (const qint64 got = read(block, sizeof block)) {
            rest.append(block, got);
            if (got < qint64(sizeof block))
                break;
        }
        return rest;
    }

private:
    QString m_path;
    int m_handle;
};

// Replaces a file whose name QSaveFile cannot give: the bytes are written to a new file beside it,
// flushed to the disk and renamed over it; the file keeps its permissions.
void writeUnderNativeName(const QString &path, const QByteArray &bytes)
{
    const QByteArray native = FilePath::toNative(path);
    QTemporaryFile file(QFileInfo(path).path() + QStringLiteral("/.grumbex-XXXXXX"));
    if (!file.open())
        throw GrumbexError::cannotCreateFile(path);
    struct stat status
    {
    };
    if (::stat(native.constData(), &status) == 0)
        ::fchmod(file.handle(), status.st_mode & 07777);
    if (file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0)
        throw GrumbexError::cannotCreateFile(path);
    if (::rename(QFile::encodeName(file.fileName()).constData(), native.constData()) != 0)
        throw GrumbexError::cannotCreateFile(path);
    file.setAutoRemove(false);
}

} // namespace

namespace LineFile {

QByteArray readBytes(const QString &path, FileStamp *stamp)
{
    QByteArray held;
    const QByteArrayView bytes = readBytes(
        path, stamp, [](qsizetype) { return nullptr; }, held);
    // The bytes are in `held`, whole or shortened.
    held.truncate(bytes.size());
    return held;
}

QByteArrayView readBytes(
    const QString &path, FileStamp *stamp, const std::function<char *(qsizetype size)> &room, QByteArray &held)
{
    FileStamp opened;
    ReadHandle file(path, &opened);
    if (stamp)
        *stamp = opened;
    // Read into a buffer of the file's size, not a larger one grown on the way, with a byte more: a
    // read that stops short of it, at the file's size, has met the end, so a file read whole takes a
    // single read. A file that grows meanwhile is read to its end all the same.
    const qint64 size = std::max<qint64>(opened.size(), 0);
    char *buffer = room(size + 1);
    if (!buffer) {
        held = QByteArray(size + 1, Qt::Uninitialized);
        buffer = held.data();
    }
    const qint64 done = file.read(buffer, size + 1, size);
    if (done <= size)
        return QByteArrayView(buffer, done);
    if (buffer != held.constData())
        held = QByteArray(buffer, done);
    else
        held.truncate(done);
    held += file.readRest();
    return held;
}

QString decode(QByteArrayView bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    return Cp1251::decode(nul >= 0 ? bytes.first(nul) : bytes);
}

QList<QStringView> lineViews(QStringView text)
{
    // The code page maps CR and LF to themselves, so the decoded text splits as the bytes do.
    QList<QStringView> lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.sliced(start, i - start));
        if (c == u'\r' && i + 1 < size && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        lines.append(text.sliced(start));
    return lines;
}

QStringList split(QByteArrayView bytes)
{
    const QString text = decode(bytes);
    QStringList lines;
    for (const QStringView line : lineViews(text))
        lines.append(line.toString());
    return lines;
}

namespace {

template<typename Lines>
QByteArray joined(const Lines &lines)
{
    QString text;
    qsizetype length = 0;
    for (const auto &line : lines)
        length += line.size() + 2;
    text.reserve(length);
    for (const auto &line : lines) {
        text += line;
        text += QLatin1StringView("\r\n");
    }
    return Cp1251::encode(text);
}

} // namespace

QByteArray join(const QStringList &lines)
{
    return joined(lines);
}

QByteArray joinViews(const QList<QStringView> &lines)
{
    return joined(lines);
}

QStringList load(const QString &path)
{
    return split(readBytes(path));
}

QString loadText(const QString &path)
{
    return decode(readBytes(path));
}

QStringList loadIfExists(const QString &path)
{
    if (!FilePath::stamp(path).isValid())
        return {};
    return load(path);
}

std::optional<QString> loadFirstLine(const QString &path, FileStamp *stamp)
{
    ReadHandle file(path, stamp);
    // Read until the first line has ended (a CR, an LF or a NUL) or the file has; a file that fails
    // to read is no file without lines.
    QByteArray head;
    constexpr qsizetype chunk = 512;
    while (true) {
        const qsizetype before = head.size();
        head.resize(before + chunk);
        const qint64 got = file.read(head.data() + before, chunk);
        head.resize(before + got);
        const QByteArrayView more = QByteArrayView(head).sliced(before);
        const bool lineEnded = more.contains('\r') || more.contains('\n') || more.contains('\0');
        if (got == 0 || lineEnded)
            break;
    }
    const QStringList lines = split(head);
    if (lines.isEmpty())
        return std::nullopt;
    return lines.first();
}

QList<FirstLine> loadFirstLines(const QStringList &paths, qsizetype parallelFrom)
{
    QList<FirstLine> lines(paths.size());
    FirstLine *const out = lines.data();
    TaskGroup::forEach(paths.size(), paths.size() >= parallelFrom,
        [&paths, out](qsizetype i) { out[i].line = loadFirstLine(paths[i], &out[i].stamp); });
    return lines;
}

void save(const QString &path, const QStringList &lines)
{
    saveBytes(path, join(lines));
}

void saveBytes(const QString &path, const QByteArray &bytes)
{
    if (FilePath::isEscaped(path))
        writeUnderNativeName(path, bytes);
    else
        AtomicFile::write(path, bytes);
}

QStringList loadForRewrite(const QString &path)
{
    const QByteArray bytes = readBytes(path);
    if (bytes.contains('\0'))
        throw hiddenLines(path);
    return split(bytes);
}

GrumbexError hiddenLines(const QString &path)
{
    return GrumbexError(
        QStringLiteral("Файл %1 содержит нулевой байт: строки после него не видны, файл не изменён.").arg(path));
}

} // namespace LineFile
