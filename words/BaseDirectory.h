#pragma once

#include "platform/FileStamp.h"
#include "words/BaseFiles.h"
#include "words/LineFile.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// Display names read from base files, each beside its file and the stamp the file had as it was
// opened for it (see LineFile::loadFirstLines()).
struct BaseNamesRead
{
    // The program folder whose "BD/" was listed.
    QString programFolder;
    QStringList paths;
    QList<LineFile::FirstLine> names;
};

// The base files of the program folder as last seen, kept between calls: the folder is listed and
// every base file examined on each refresh, but a display name is read again only from a file that
// is new or has changed since its name was read (see FileStamp). It answers as BaseFiles does for
// the files as they stood at the last refresh.
class BaseDirectory
{
public:
    // Long enough for the coarsest clock of a file system that a program folder may be on.
    static constexpr std::chrono::milliseconds defaultSettle { 3000 };

    // A stamp taken less than this after the file's last change is not trusted the next time.
    explicit BaseDirectory(std::chrono::nanoseconds settle, qsizetype parallelNames = LineFile::parallelFirstLines);

    // Lists "BD/" again and examines every base file, reading the display name of each file that is
    // new or has changed. Throws GrumbexError "Cannot open file <path>" for a listed file that cannot
    // be read; the names read before stay as they were. A listing of the same program folder just
    // examined elsewhere (`examined`) is taken as it is, instead of listing and examining again.
    void refresh(const BaseFiles::Examined &examined = {});
    // Takes display names that were read elsewhere (by a rebuild of the catalogue) as if read here:
    // the next refresh reads a file again only if it has changed since. Names of files that are
    // gone by then are dropped.
    void learn(const BaseNamesRead &read);

    // The files listed at the last refresh, in file name order, each with its display name and the
    // stamp the file had when that name was read.
    BaseNamesRead reading() const;

    // The full path of the first base file (in file name order) whose display name equals the name
    // exactly, or an empty text.
    QString fileOf(const QString &name) const { return m_files.value(name); }
    // The stamp a listed file had when the folder was last refreshed; invalid for a file not listed.
    FileStamp stampOf(const QString &path) const;

    // How many display names have been read from the files so far.
    qsizetype namesRead() const { return m_namesRead; }

private:
    struct Entry
    {
        QString path;
        // The file as it was when its name was read, and as it was at the last refresh.
        FileStamp readStamp;
        FileStamp stamp;
        std::optional<QString> name;
    };

    std::chrono::nanoseconds m_settle;
    qsizetype m_parallelNames;
    QString m_programFolder;
    QList<Entry> m_entries;
    QHash<QString, qsizetype> m_entryOf;
    QHash<QString, QString> m_files;
    qsizetype m_namesRead = 0;
};
