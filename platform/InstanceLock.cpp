#include "platform/InstanceLock.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

InstanceLock::~InstanceLock()
{
    release();
}

bool InstanceLock::hold(const QString &programFile)
{
    release();
    // Close-on-exec, so that programs started from Grumbex (the update finisher above all) do not
    // inherit the lock and keep it after Grumbex has ended.
    const int fd = ::open(QFile::encodeName(programFile).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void InstanceLock::release()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}
