#pragma once

#include "platform/FileStamp.h"

#include <QByteArray>
#include <QString>

// Paths of the program's data files as the system names them. A file name need not be valid UTF-8
// (a name written by Windows in the Cyrillic code page, say): such a name is held with each of its
// bytes from 0x80 up as the lone surrogate U+DC80..U+DCFF, which no valid name decodes to, and
// turned back into the very same bytes whenever the file is opened. QFile cannot open such a path;
// the functions here can.
namespace FilePath {

// A name as the system gives it, as a text.
QString fromNative(QByteArrayView name);
// The system's bytes of a path made by fromNative() or of any ordinary path.
QByteArray toNative(const QString &path);
// Whether the path holds a name that only toNative() gives back.
bool isEscaped(QStringView path);

// The stamp of the file the path names, links followed, taken without opening the file for reading.
FileStamp stamp(const QString &path);
// Whether anything at all stands at the path: a file of any kind, a folder or a link, dangling too.
bool isTaken(const QString &path);

// Opens a regular file for reading; a FIFO, a device or a folder is refused at once, without
// waiting for a writer. The handle, or -1. The stamp, when asked for, is the file's as it was
// opened.
int openRegularFile(const QString &path, FileStamp *stamp = nullptr);

bool remove(const QString &path);

} // namespace FilePath
