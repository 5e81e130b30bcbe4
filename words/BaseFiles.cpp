#include "words/BaseFiles.h"

#include "platform/ProgramFolder.h"
#include "words/LineFile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace BaseFiles {

QStringList list()
{
    const QString folder = ProgramFolder::resolve(QStringLiteral("BD"));
    QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    std::sort(
        files.begin(), files.end(), [](const QFileInfo &a, const QFileInfo &b) { return a.fileName() < b.fileName(); });
    QStringList result;
    for (const QFileInfo &file : files) {
        if (file.fileName().endsWith(QLatin1StringView(".txt"), Qt::CaseInsensitive))
            result.append(file.filePath());
    }
    return result;
}

std::optional<QString> displayName(const QString &path)
{
    return LineFile::loadFirstLine(path);
}

QString findByDisplayName(const QString &name)
{
    for (const QString &path : list()) {
        if (displayName(path) == name)
            return path;
    }
    return {};
}

Index::Index()
{
    for (const QString &path : list()) {
        const std::optional<QString> name = displayName(path);
        if (name && !m_files.contains(*name))
            m_files.insert(*name, path);
    }
}

} // namespace BaseFiles
