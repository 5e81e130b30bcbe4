#include "words/LineFile.h"

#include "platform/AtomicFile.h"
#include "platform/Cp1251.h"
#include "platform/GrumbexError.h"
#include "words/FilePath.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens the file for reading, or throws; only a regular file is a file to read.
void openToRead(QFile &file, const QString &path, FileStamp *stamp)
{
    const int handle = FilePath::openRegularFile(path);
    if (handle < 0)
        throw GrumbexError::cannotOpenFile(path);
    if (!file.open(handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        throw GrumbexError::cannotOpenFile(path);
    if (stamp)
        *stamp = FileStamp::ofOpenFile(file.handle());
}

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
    QFile file;
    FileStamp opened;
    openToRead(file, path, &opened);
    if (stamp)
        *stamp = opened;
    // Read into a buffer of the file's size, not a larger one grown on the way; a file that grows
    // meanwhile is read to its end all the same.
    QByteArray bytes(std::max<qint64>(opened.size(), 0), Qt::Uninitialized);
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 got = file.read(bytes.data() + done, bytes.size() - done);
        if (got < 0)
            throw GrumbexError::cannotOpenFile(path);
        if (got == 0)
            break;
        done += got;
    }
    bytes.resize(done);
    if (done == opened.size()) {
        const QByteArray rest = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw GrumbexError::cannotOpenFile(path);
        bytes += rest;
    }
    return bytes;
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

QByteArray join(const QStringList &lines)
{
    QString text;
    qsizetype length = 0;
    for (const QString &line : lines)
        length += line.size() + 2;
    text.reserve(length);
    for (const QString &line : lines) {
        text += line;
        text += QLatin1StringView("\r\n");
    }
    return Cp1251::encode(text);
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
    QFile file;
    openToRead(file, path, stamp);
    // Read until the first line has ended (a CR, an LF or a NUL) or the file has; a file that fails
    // to read is no file without lines.
    QByteArray head;
    constexpr qsizetype chunk = 512;
    while (true) {
        const qsizetype before = head.size();
        head.resize(before + chunk);
        const qint64 got = file.read(head.data() + before, chunk);
        if (got < 0)
            throw GrumbexError::cannotOpenFile(path);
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
