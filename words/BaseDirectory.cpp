/*
 * Saves reading display names again by comparing file stamps. refresh() carries over the names
 * whose stamps still hold, reads the rest in one batch, and then replaces the entries and both
 * lookup tables. m_entryOf holds positions in m_entries, so the two must change together, while
 * m_files is rebuilt by refresh() alone. learn() takes in what another object's reading() gave,
 * which spares the next refresh() those reads.
 */
#include "words/BaseDirectory.h"

#include "platform/ProgramFolder.h"
#include "words/BaseFiles.h"
#include "words/LineFile.h"

#include <algorithm>
#include <utility>
#include <vector>

BaseDirectory::BaseDirectory(std::chrono::nanoseconds settle, qsizetype parallelNames)
    : m_settle(settle)
    , m_parallelNames(parallelNames)
{ }

void BaseDirectory::refresh(const BaseFiles::Examined &examined)
{
    const QString programFolder = ProgramFolder::path();
    QList<Entry> entries;
    // The entries whose display name is to be read.
    std::vector<std::pair<qsizetype, bool>> toRead;
    // Each file examined as the folder is listed (or as given, examined elsewhere a moment ago); the
    // stamp of a file new to the folder is the one taken as it is opened to be read, so a first
    // refresh examines none.
    QList<BaseFiles::ListedFile> listed = !examined.programFolder.isEmpty() && examined.programFolder == programFolder
        ? examined.files
        : BaseFiles::listExamined(
            programFolder, m_entryOf.isEmpty() ? BaseFiles::Examination::None : BaseFiles::Examination::Status);
    for (BaseFiles::ListedFile &file : listed) {
        Entry entry;
        entry.path = std::move(file.path);
        const qsizetype known = m_entryOf.value(entry.path, -1);
        if (known >= 0)
            entry.stamp = file.stamp;
        // Equal stamps are not enough: with a settle time of 3 seconds, a name read 1 second after
        // the file's last change is read again, since another write so soon could leave the same
        // stamp.
        const bool unchanged = known >= 0 && entry.stamp.isValid() && m_entries[known].readStamp == entry.stamp
            && m_entries[known].readStamp.settledFor(m_settle);
        if (unchanged) {
            entry.readStamp = m_entries[known].readStamp;
            entry.name = m_entries[known].name;
        } else {
            // The size is the position this entry is about to take in the new list.
            toRead.emplace_back(entries.size(), known >= 0);
        }
        entries.append(std::move(entry));
    }

    QStringList paths;
    for (const auto &[i, known] : toRead)
        paths.append(entries[i].path);
    // If this throws, the members are still those of the previous refresh, because they are
    // replaced only further down.
    const QList<LineFile::FirstLine> names = LineFile::loadFirstLines(paths, m_parallelNames);
    for (qsizetype k = 0; k < names.size(); ++k) {
        const auto &[i, known] = toRead[size_t(k)];
        Entry &entry = entries[i];
        entry.name = names[k].line;
        entry.readStamp = names[k].stamp;
        // A known file keeps the stamp from its examination, which may differ from readStamp if
        // the file changed in between.
        if (!known)
            entry.stamp = entry.readStamp;
    }
    m_namesRead += names.size();

    m_programFolder = programFolder;
    m_entries = std::move(entries);
    m_entryOf.clear();
    m_files.clear();
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const Entry &entry = m_entries[i];
        m_entryOf.insert(entry.path, i);
        // The first file in the list wins a shared name, as in BaseFiles::findByDisplayName().
        if (entry.name && !m_files.contains(*entry.name))
            m_files.insert(*entry.name, entry.path);
    }
}

void BaseDirectory::learn(const BaseNamesRead &read)
{
    for (qsizetype i = 0; i < read.paths.size() && i < read.names.size(); ++i) {
        const LineFile::FirstLine &first = read.names[i];
        if (!first.stamp.isValid())
            continue;
        const qsizetype known = m_entryOf.value(read.paths[i], -1);
        if (known < 0) {
            m_entryOf.insert(read.paths[i], m_entries.size());
            m_entries.append({ read.paths[i], first.stamp, first.stamp, first.line });
        } else if (!(m_entries[known].readStamp == first.stamp)) {
            // Only the name and the stamp it was read under are replaced; the stamp seen at the
            // last refresh stays for stampOf().
            m_entries[known].readStamp = first.stamp;
            m_entries[known].name = first.line;
        }
    }
}

BaseNamesRead BaseDirectory::reading() const
{
    BaseNamesRead read;
    read.programFolder = m_programFolder;
    read.paths.reserve(m_entries.size());
    read.names.reserve(m_entries.size());
    for (const Entry &entry : m_entries) {
        read.paths.append(entry.path);
        read.names.append({ entry.name, entry.readStamp });
    }
    return read;
}

FileStamp BaseDirectory::stampOf(const QString &path) const
{
    // Position 0 is a real entry, so a missing path needs -1.
    const qsizetype index = m_entryOf.value(path, -1);
    return index >= 0 ? m_entries[index].stamp : FileStamp();
}
