#include "words/LineFile.h"

#include "platform/AtomicFile.h"
#include "platform/Cp1251.h"
#include "platform/GrumbexError.h"

#include <QFile>
#include <QFileInfo>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
        throw GrumbexError::cannotOpenFile(path);
    return file.readAll();
}

} // namespace

namespace LineFile {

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
    return split(readAll(path));
}

QString loadText(const QString &path)
{
    return decode(readAll(path));
}

QStringList loadIfExists(const QString &path)
{
    if (!QFileInfo::exists(path))
        return {};
    return load(path);
}

std::optional<QString> loadFirstLine(const QString &path)
{
    QFile file(path);
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
        throw GrumbexError::cannotOpenFile(path);
    // Read until the first line has ended (a CR, an LF or a NUL) or the file has.
    QByteArray head;
    constexpr qsizetype chunk = 512;
    while (true) {
        const QByteArray more = file.read(chunk);
        head += more;
        const bool lineEnded = more.contains('\r') || more.contains('\n') || more.contains('\0');
        if (more.isEmpty() || lineEnded)
            break;
    }
    const QStringList lines = split(head);
    if (lines.isEmpty())
        return std::nullopt;
    return lines.first();
}

void save(const QString &path, const QStringList &lines)
{
    AtomicFile::write(path, join(lines));
}

} // namespace LineFile
