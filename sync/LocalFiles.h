#pragma once

#include <QString>
#include <QtGlobal>

struct FtpListing;

// The local side of the synchronisation: sizes of files, the way the run compares them with the
// server's copies, and the text of a byte count.
namespace LocalFiles {

// The size in bytes of the file at the path, its low 32 bits; -1 when it cannot be opened to read
// (missing, a folder, locked, unreadable), which never equals a listed size.
qint32 GetSizeofFile(const QString &path);

// Puts a file (a downloaded copy) in the target's place as a second name of the same file, without
// writing it again: the copy is synced to the disk first, and the target is then replaced at once,
// as an atomic write replaces it. The copy may be replaced later (by a new download, which is
// written to a new file and renamed) without touching the target. False, with nothing changed,
// where the copy cannot be synced or the file system cannot give a file two names.
bool installCopy(const QString &copy, const QString &target);

// A byte count for the user: "n байт" below 1024, whole kilobytes "n Кбайт" below 1048576, else
// megabytes with exactly one decimal and the locale's separators, "n,n Мбайт".
QString SizeToText(qint64 bytes);

// The size of a listing's entry as a number; throws GrumbexError when it is no whole number.
qint32 listedSize(const FtpListing &listing, qsizetype entry);

} // namespace LocalFiles
