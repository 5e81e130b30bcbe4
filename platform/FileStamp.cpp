/*
 * Turns the result of stat(2) or fstat(2) into a value that can be kept and compared later. Both
 * factories end in fromStatus(), which adds the present wall clock time; settledFor() measures the
 * age of the last change against that time, not against the moment it is called.
 */
#include "platform/FileStamp.h"

#include <QFile>

#include <algorithm>
#include <ctime>

#include <sys/stat.h>

namespace {

qint64 nanoseconds(const struct timespec &time)
{
    return static_cast<qint64>(time.tv_sec) * 1'000'000'000 + static_cast<qint64>(time.tv_nsec);
}

} // namespace

FileStamp FileStamp::of(const QString &path)
{
    struct stat status
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return fromStatus(status);
}

FileStamp FileStamp::ofOpenFile(int handle)
{
    struct stat status
    {
    };
    if (handle < 0 || ::fstat(handle, &status) != 0)
        return {};
    return fromStatus(status);
}

bool FileStamp::settledFor(std::chrono::nanoseconds time) const
{
    if (!m_valid)
        return true;
    // The later of the two times counts, so a chmod, which moves only the status change time,
    // restarts the wait too. A file time ahead of the clock gives a negative age, which no
    // positive wait accepts.
    return m_taken - std::max(m_modified, m_changed) >= time.count();
}

bool FileStamp::operator==(const FileStamp &other) const
{
    if (!m_valid || !other.m_valid)
        return m_valid == other.m_valid;
    return m_directory == other.m_directory && m_device == other.m_device && m_inode == other.m_inode
        && m_size == other.m_size && m_modified == other.m_modified && m_changed == other.m_changed;
}

FileStamp FileStamp::fromStatus(const struct stat &status)
{
    struct timespec now
    {
    };
    ::clock_gettime(CLOCK_REALTIME, &now);
    FileStamp stamp;
    stamp.m_valid = true;
    stamp.m_directory = S_ISDIR(status.st_mode);
    stamp.m_device = static_cast<quint64>(status.st_dev);
    stamp.m_inode = static_cast<quint64>(status.st_ino);
    stamp.m_size = static_cast<qint64>(status.st_size);
    stamp.m_modified = nanoseconds(status.st_mtim);
    stamp.m_changed = nanoseconds(status.st_ctim);
    stamp.m_taken = nanoseconds(now);
    return stamp;
}
