#pragma once

#include <QString>
#include <QtGlobal>

#include <chrono>

struct stat;

// What tells one state of a file from another without reading it: the file's identity (device and
// inode, so a file replaced by a rename is another file), its size, and its modification and
// status change times to the nanosecond. A file that cannot be examined has an invalid stamp; all
// invalid stamps are equal.
class FileStamp
{
public:
    // The stamp of the file the path names, links followed.
    static FileStamp of(const QString &path);
    // The stamp of an open file, taken before its content is read.
    static FileStamp ofOpenFile(int handle);
    // The stamp of what stat(2) or fstat(2) told just now.
    static FileStamp fromStatus(const struct stat &status);

    bool isValid() const { return m_valid; }
    bool isDirectory() const { return m_directory; }
    qint64 size() const { return m_size; }

    // Whether the file had been left alone for the given time when the stamp was taken. A change
    // within one tick of the file system's clock leaves the stamp as it was, so an equal stamp means
    // an unchanged file only when the earlier stamp was taken after the file had settled.
    bool settledFor(std::chrono::nanoseconds time) const;

    // Equal stamps: the same file in the same state (when each was taken does not count).
    bool operator==(const FileStamp &other) const;

private:
    bool m_valid = false;
    bool m_directory = false;
    quint64 m_device = 0;
    quint64 m_inode = 0;
    qint64 m_size = 0;
    // Times in nanoseconds since 1970.
    qint64 m_modified = 0;
    qint64 m_changed = 0;
    qint64 m_taken = 0;
};
