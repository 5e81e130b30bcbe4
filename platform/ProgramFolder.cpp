#include "platform/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

#include <dirent.h>

namespace {

QString &overrideFolder()
{
    static QString folder;
    return folder;
}

QString withSlash(QString folder)
{
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

// The entry of the folder whose name equals the wanted one without regard to case; the exact name
// wins, then the first such entry in name order. Empty when there is none.
QString findEntry(const QString &folder, const QString &name)
{
    if (QFileInfo::exists(folder + name))
        return name;
    // The folder read once, without sorting it or looking at its entries' kinds: a folder of many
    // files is searched this way for every name that it does not hold as written.
    DIR *directory = ::opendir(QFile::encodeName(folder).constData());
    if (!directory)
        return {};
    QString first;
    while (const dirent *entry = ::readdir(directory)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        const QString candidate = QFile::decodeName(entry->d_name);
        if (candidate.compare(name, Qt::CaseInsensitive) == 0 && (first.isNull() || candidate < first))
            first = candidate;
    }
    ::closedir(directory);
    return first;
}

} // namespace

QString ProgramFolder::path()
{
    if (!overrideFolder().isEmpty())
        return overrideFolder();
    return withSlash(QCoreApplication::applicationDirPath());
}

void ProgramFolder::setOverride(const QString &folder)
{
    overrideFolder() = folder.isEmpty() ? QString() : withSlash(folder);
}

QString ProgramFolder::resolve(const QString &relativeName)
{
    return resolveIn(path(), relativeName);
}

QString ProgramFolder::resolveIn(const QString &folder, const QString &relativeName)
{
    QString result = withSlash(folder);
    const QStringList parts = relativeName.split(u'/', Qt::SkipEmptyParts);
    bool resolving = true;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString part = parts[i];
        if (resolving) {
            const QString found = findEntry(result, part);
            if (found.isEmpty())
                resolving = false;
            else
                part = found;
        }
        result += part;
        if (i + 1 < parts.size())
            result += u'/';
    }
    if (relativeName.endsWith(u'/'))
        result = withSlash(result);
    return result;
}
