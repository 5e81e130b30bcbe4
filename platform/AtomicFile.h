#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <optional>

namespace AtomicFile {
// Replaces the whole file: the new content is written to a temporary file beside it and renamed
// over it, so a crash or a full disk never leaves a half-written file. Throws GrumbexError
// "Cannot create file <path>" when the file cannot be written. A file that existed keeps its
// permissions unless others are given.
void write(
    const QString &path, const QByteArray &content, std::optional<QFileDevice::Permissions> permissions = std::nullopt);
} // namespace AtomicFile
