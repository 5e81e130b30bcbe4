#pragma once

#include "platform/FileStamp.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The word bases of the program folder: every file of "BD/" whose name ends in ".txt" (letter case
// ignored). A base is known by its display name, the first line of its file. The bases are always
// listed in the order of their file names, so that every run sees them in the same order.
namespace BaseFiles {

// Full paths of the base files, in file name order: the regular files, links to them included;
// folders, FIFOs, devices and links that lead nowhere are skipped, without being opened. A name
// that is not valid UTF-8 is listed as FilePath holds it. No folder gives no bases.
QStringList list();
// The same in another program folder.
QStringList list(const QString &programFolder);

// A base file as listed, with its stamp.
struct ListedFile
{
    QString path;
    FileStamp stamp;
};
// How a listed file is examined: not at all (every stamp invalid), by its status (links
// followed), or opened for reading as the program opens a file it reads, so that a file that
// cannot be opened, or is no longer a regular file, has an invalid stamp.
enum class Examination { None, Status, Opening };
// The base files of list(programFolder), each examined as it is listed, by its name in the folder
// (not looked up again from the root for every file).
QList<ListedFile> listExamined(const QString &programFolder, Examination examination);
// The base files of a program folder as examined at one moment; none when `programFolder` is empty.
struct Examined
{
    QString programFolder;
    QList<ListedFile> files;
};

// The display name of a base file; no value for a file without any line, which is no base.
std::optional<QString> displayName(const QString &path);

// The full path of the first base file whose display name equals the name exactly (letter case
// counts), or an empty text when no base file has that name.
QString findByDisplayName(const QString &name);

// The files of the bases as they stand, read once: display name to the first file that carries it.
class Index
{
public:
    Index();
    explicit Index(const QString &programFolder);
    QString fileOf(const QString &name) const { return m_files.value(name); }

private:
    QHash<QString, QString> m_files;
};

} // namespace BaseFiles
