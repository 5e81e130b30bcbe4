#include "sync/LocalFiles.h"

#include "platform/GrumbexError.h"
#include "sync/FtpListing.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

using namespace Qt::Literals::StringLiterals;

namespace LocalFiles {

qint32 GetSizeofFile(const QString &path)
{
    // Only a regular file is opened: opening a pipe would wait for a writer.
    if (!QFileInfo(path).isFile())
        return -1;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return static_cast<qint32>(static_cast<quint32>(file.size()));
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
