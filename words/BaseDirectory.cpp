#include "words/BaseDirectory.h"

#include "words/BaseFiles.h"
#include "words/FilePath.h"
#include "words/LineFile.h"

BaseDirectory::BaseDirectory(std::chrono::nanoseconds settle)
    : m_settle(settle)
{ }

void BaseDirectory::refresh()
{
    QList<Entry> entries;
    for (const QString &path : BaseFiles::list()) {
        Entry entry;
        entry.path = path;
        const qsizetype known = m_entryOf.value(path, -1);
        // A file new to the folder is read at once, and its stamp taken as it is opened.
        if (known >= 0)
            entry.stamp = FilePath::stamp(path);
        const bool unchanged = known >= 0 && entry.stamp.isValid() && m_entries[known].readStamp == entry.stamp
            && m_entries[known].readStamp.settledFor(m_settle);
        if (unchanged) {
            entry.readStamp = m_entries[known].readStamp;
            entry.name = m_entries[known].name;
        } else {
            entry.name = LineFile::loadFirstLine(path, &entry.readStamp);
            if (known < 0)
                entry.stamp = entry.readStamp;
            ++m_namesRead;
        }
        entries.append(std::move(entry));
    }

    m_entries = std::move(entries);
    m_entryOf.clear();
    m_files.clear();
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const Entry &entry = m_entries[i];
        m_entryOf.insert(entry.path, i);
        if (entry.name && !m_files.contains(*entry.name))
            m_files.insert(*entry.name, entry.path);
    }
}

FileStamp BaseDirectory::stampOf(const QString &path) const
{
    const qsizetype index = m_entryOf.value(path, -1);
    return index >= 0 ? m_entries[index].stamp : FileStamp();
}
