/*
 * Writes through QSaveFile, so the target changes only at commit and an earlier failure leaves it
 * as it was.
 */
#include "platform/AtomicFile.h"

#include "platform/GrumbexError.h"

#include <QSaveFile>

namespace AtomicFile {

void write(const QString &path, const QByteArray &content, std::optional<QFileDevice::Permissions> permissions)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw GrumbexError::cannotCreateFile(path);
    // Set before the content, which thus never lies under other permissions.
    if (permissions && !file.setPermissions(*permissions)) {
        file.cancelWriting();
        throw GrumbexError::cannotCreateFile(path);
    }
    // A short write counts as a failure too.
    if (file.write(content) != content.size()) {
        file.cancelWriting();
        throw GrumbexError::cannotCreateFile(path);
    }
    if (!file.commit())
        throw GrumbexError::cannotCreateFile(path);
}

} // namespace AtomicFile
