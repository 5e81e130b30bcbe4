#include "words/BaseFiles.h"

#include "platform/ProgramFolder.h"
#include "words/FilePath.h"
#include "words/LineFile.h"

#include <algorithm>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace BaseFiles {

QStringList list()
{
    return list(ProgramFolder::path());
}

QStringList list(const QString &programFolder)
{
    // Listed by the system itself: Qt's listing leaves out names that are not valid UTF-8.
    QString folder = ProgramFolder::resolveIn(programFolder, QStringLiteral("BD"));
    DIR *directory = ::opendir(FilePath::toNative(folder).constData());
    if (!directory)
        return {};
    QStringList names;
    while (const dirent *entry = ::readdir(directory)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        const QString name = FilePath::fromNative(entry->d_name);
        if (!name.endsWith(QLatin1StringView(".txt"), Qt::CaseInsensitive))
            continue;
        // The kind of the file a link leads to, read without opening it; the listing tells a
        // regular file as such on most file systems.
        struct stat status
        {
        };
        if (entry->d_type == DT_REG
            || ((entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN)
                && ::fstatat(::dirfd(directory), entry->d_name, &status, 0) == 0 && S_ISREG(status.st_mode)))
            names.append(name);
    }
    ::closedir(directory);
    std::sort(names.begin(), names.end());
    if (!folder.endsWith(u'/'))
        folder += u'/';
    QStringList result;
    result.reserve(names.size());
    for (const QString &name : names)
        result.append(folder + name);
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
    : Index(ProgramFolder::path())
{ }

Index::Index(const QString &programFolder)
{
    for (const QString &path : list(programFolder)) {
        const std::optional<QString> name = displayName(path);
        if (name && !m_files.contains(*name))
            m_files.insert(*name, path);
    }
}

} // namespace BaseFiles
