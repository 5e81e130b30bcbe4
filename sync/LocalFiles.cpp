#include "sync/LocalFiles.h"

#include "platform/GrumbexError.h"
#include "sync/FtpListing.h"
#include "words/FilePath.h"

#include <QLocale>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace LocalFiles {

qint32 GetSizeofFile(const QString &path)
{
    // Opened without waiting for a writer (a pipe), and counted only when it is a regular file.
    const int handle = ::open(FilePath::toNative(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0)
        return -1;
    struct stat status
    {
    };
    const bool regular = ::fstat(handle, &status) == 0 && S_ISREG(status.st_mode);
    ::close(handle);
    return regular ? static_cast<qint32>(static_cast<quint32>(status.st_size)) : -1;
}

bool installCopy(const QString &copy, const QString &target)
{
    // The copy is on the disk before it takes the target's place.
    const int handle = ::open(FilePath::toNative(copy).constData(), O_RDONLY | O_CLOEXEC);
    if (handle < 0)
        return false;
    const bool synced = ::fdatasync(handle) == 0;
    ::close(handle);
    if (!synced)
        return false;
    // A new name beside the target first, so that the target is replaced at once by the rename.
    const QByteArray native = FilePath::toNative(target);
    const QByteArray linked = native + ".grumbex-link";
    ::unlink(linked.constData());
    if (::link(FilePath::toNative(copy).constData(), linked.constData()) != 0)
        return false;
    if (::rename(linked.constData(), native.constData()) != 0) {
        ::unlink(linked.constData());
        return false;
    }
    return true;
}

QString SizeToText(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + u" байт"_s;
    if (bytes < 1048576)
        return QString::number(bytes / 1024) + u" Кбайт"_s;
    // With the locale's decimal point and thousands separator, whatever it does by default.
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(double(bytes) / 1024 / 1024, 'f', 1) + u" Мбайт"_s;
}

qint32 listedSize(const FtpListing &listing, qsizetype entry)
{
    const std::optional<qint32> size = listing.sizeValue(entry);
    if (!size)
        throw GrumbexError(u"'%1' is not a valid integer value"_s.arg(listing.sizes.at(entry)));
    return *size;
}

} // namespace LocalFiles
