#include "platform/FileLock.h"

#include "platform/TextCompare.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Tried again this often while another holder keeps the lock.
constexpr std::chrono::milliseconds retryPause { 1 };

// The byte of the lock file that stands for a file name: FNV-1a over its folded characters, kept
// well below the largest offset.
off_t byteOf(const QString &fileName)
{
    quint64 hash = 14695981039346656037ull;
    for (const QChar c : TextCompare::foldCase(fileName)) {
        hash ^= c.unicode();
        hash *= 1099511628211ull;
    }
    return off_t(hash & ((quint64(1) << 62) - 1));
}

// Whether an error opening the lock file means that this user cannot write in the folder at all.
bool folderTakesNoWrites(int error, const QByteArray &folder)
{
    if (error == EROFS || error == ENOENT || error == ENOTDIR)
        return true;
    return error == EACCES && ::access(folder.constData(), W_OK) != 0;
}

int tryLock(int fd, off_t byte)
{
    struct flock range = {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = byte;
    range.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &range) == 0 ? 0 : errno;
}

} // namespace

FileLock::BusyError::BusyError(const QString &path)
    : GrumbexError(u"The file %1 is being changed by another copy of the program"_s.arg(path))
    , m_path(path)
{ }

FileLock::FileLock(const QString &path, std::chrono::milliseconds timeout)
    : m_path(path)
{
    const QFileInfo file(path);
    const QByteArray folder = QFile::encodeName(file.absolutePath());
    const QByteArray lockFile = folder + '/' + QFile::encodeName(QString::fromUtf16(lockFileName));
    // Close-on-exec: a program started meanwhile must not keep the lock.
    const int fd = ::open(lockFile.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        if (folderTakesNoWrites(error, folder))
            return;
        throw GrumbexError::cannotOpenFile(QFile::decodeName(lockFile));
    }
    const off_t byte = byteOf(file.fileName());
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        const int error = tryLock(fd, byte);
        if (error == 0)
            break;
        if ((error != EAGAIN && error != EACCES) || std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            if (error != EAGAIN && error != EACCES)
                throw GrumbexError::cannotOpenFile(QFile::decodeName(lockFile));
            throw BusyError(path);
        }
        std::this_thread::sleep_for(retryPause);
    }
    m_fd = fd;
}

FileLock::~FileLock()
{
    // Closing the lock file's own description releases the lock.
    if (m_fd >= 0)
        ::close(m_fd);
}
