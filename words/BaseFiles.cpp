#include "words/BaseFiles.h"

#include "platform/ProgramFolder.h"
#include "words/FilePath.h"
#include "words/LineFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace BaseFiles {

QStringList list()
{
    return list(ProgramFolder::path());
}

namespace {

// The stamp of a listed name, examined relative to its folder.
FileStamp examined(int folder, const char *name, Examination examination)
{
    struct stat status
    {
    };
    if (examination == Examination::Status) {
        int rc;
        do
            rc = ::fstatat(folder, name, &status, 0);
        while (rc != 0 && errno == EINTR);
        return rc == 0 ? FileStamp::fromStatus(status) : FileStamp();
    }
    // Opened as a file to be read is: without waiting for a writer (a FIFO), a regular file only.
    int handle;
    do
        handle = ::openat(folder, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (handle < 0 && errno == EINTR);
    if (handle < 0)
        return {};
    const bool regular = ::fstat(handle, &status) == 0 && S_ISREG(status.st_mode);
    ::close(handle);
    return regular ? FileStamp::fromStatus(status) : FileStamp();
}

// The base files of the folder in file name order, each examined while the folder is open when an
// examination is given.
QList<ListedFile> listed(const QString &programFolder, std::optional<Examination> examination)
{
    // Listed by the system itself: Qt's listing leaves out names that are not valid UTF-8.
    QString folder = ProgramFolder::resolveIn(programFolder, QStringLiteral("BD"));
    DIR *directory = ::opendir(FilePath::toNative(folder).constData());
    if (!directory)
        return {};
    QList<ListedFile> files;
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
                && ::fstatat(::dirfd(directory), entry->d_name, &status, 0) == 0 && S_ISREG(status.st_mode))) {
            files.append(
                { name, examination ? examined(::dirfd(directory), entry->d_name, *examination) : FileStamp() });
        }
    }
    ::closedir(directory);
    std::sort(files.begin(), files.end(),
        [](const ListedFile &left, const ListedFile &right) { return left.path < right.path; });
    if (!folder.endsWith(u'/'))
        folder += u'/';
    for (ListedFile &file : files)
        file.path.prepend(folder);
    return files;
}

} // namespace

QStringList list(const QString &programFolder)
{
    QStringList paths;
    const QList<ListedFile> files = listed(programFolder, std::nullopt);
    paths.reserve(files.size());
    for (const ListedFile &file : files)
        paths.append(file.path);
    return paths;
}

QList<ListedFile> listExamined(const QString &programFolder, Examination examination)
{
    return listed(programFolder, examination == Examination::None ? std::nullopt : std::optional(examination));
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
