#pragma once

#include "platform/FileStamp.h"

#include "platform/GrumbexError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The text convention of the word bases, the template file and the unused-words list: 8-bit text
// in the Windows Cyrillic code page, split at CR LF, a lone CR or a lone LF, a NUL ending the text,
// nothing trimmed; written back whole with CR LF after every line.
namespace LineFile {
QStringList split(QByteArrayView bytes);
// The text of a file's bytes, up to a NUL.
QString decode(QByteArrayView bytes);
// The lines of a decoded text, as views into it.
QList<QStringView> lineViews(QStringView text);
QByteArray join(const QStringList &lines);
// The same for lines that are views into texts kept elsewhere.
QByteArray joinViews(const QList<QStringView> &lines);

// The bytes of the whole file, as they stand; throws GrumbexError "Cannot open file <path>" when it
// cannot be read. The stamp, when asked for, is the file's state when it was opened. Only a regular
// file is read: a FIFO, a device or a folder is refused at once, never waited on. (So it is for
// every reader here.) The path may be one of FilePath's.
QByteArray readBytes(const QString &path, FileStamp *stamp = nullptr);
// The same into memory of the caller's: `room` is given the file's size as it stands when the file
// is opened, plus one, and gives a buffer of that size, or nullptr to have the bytes in `held`. A file that has
// grown past that size by the time it is read is read whole into `held` all the same. Gives where
// the bytes are.
QByteArrayView readBytes(
    const QString &path, FileStamp *stamp, const std::function<char *(qsizetype size)> &room, QByteArray &held);
// Reads the whole file; throws GrumbexError "Cannot open file <path>" when it cannot be read.
QStringList load(const QString &path);
// The same file as one text, to be split with lineViews().
QString loadText(const QString &path);
// An empty list when the file does not exist.
QStringList loadIfExists(const QString &path);
// The first line only, read without loading the rest; no value for a file without any line. Throws
// GrumbexError "Cannot open file <path>" when the file cannot be opened or read.
std::optional<QString> loadFirstLine(const QString &path, FileStamp *stamp = nullptr);
// The first lines of many files, in the order given, each as loadFirstLine() reads it, with its
// stamp. From `parallelFrom` files on they are read on the processor's cores; a failure is then
// that of the first file given that failed, as when they are read one by one.
struct FirstLine
{
    std::optional<QString> line;
    FileStamp stamp;
};
constexpr qsizetype parallelFirstLines = 64;
QList<FirstLine> loadFirstLines(const QStringList &paths, qsizetype parallelFrom = parallelFirstLines);
// Replaces the file atomically; throws GrumbexError "Cannot create file <path>".
void save(const QString &path, const QStringList &lines);
// Reads the whole file to be written back changed: throws GrumbexError when a NUL byte hides lines
// after it, which a rewrite would lose (see hiddenLines()), and as load() does.
QStringList loadForRewrite(const QString &path);
// The error of a file whose lines after a NUL byte its readers cannot see, so it is never rewritten.
GrumbexError hiddenLines(const QString &path);
// The same with the file's bytes as they are to stand.
void saveBytes(const QString &path, const QByteArray &bytes);
} // namespace LineFile
