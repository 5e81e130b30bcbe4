#pragma once

#include "generator/WordPoolSet.h"
#include "platform/FileStamp.h"
#include "words/BaseDirectory.h"
#include "words/UnusedWords.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

class BulkMemory;

// The word pools of the checked bases, kept from one insult to the next and built again only for
// what has changed: a base file, the unused-words list or the checked bases. Before each insult
// every base file and the unused-words list are examined (see FileStamp), so an edit by the
// editor, by the synchronisation or by any other program is always seen by the next insult. The
// pools give exactly the words that CurseBuilder::collectWordPools() reads from the files.
class WordPoolCache
{
public:
    // A file changed less than this before it was read is read again the next time, since a change
    // within the same tick of the file system's clock would not show in its stamp.
    static constexpr std::chrono::milliseconds defaultSettle = BaseDirectory::defaultSettle;
    // Bases of at least this many bytes in all, to be read or sorted again, are shared out between
    // the processor's cores.
    static constexpr qint64 defaultParallelBytes = 1024 * 1024;

    explicit WordPoolCache(
        std::chrono::nanoseconds settle = defaultSettle, qint64 parallelBytes = defaultParallelBytes);

    // The pools of the checked bases (display names, in catalogue order) as the files stand now.
    // A name that no base file carries adds nothing. Throws GrumbexError "Cannot open file <path>"
    // for a file that cannot be read, as collectWordPools() does. The pools stay as they are until
    // the next call; drawing from them (CurseBuilder::buildFrom) leaves them unchanged.
    const WordPoolSet &pools(const QStringList &checkedBases);
    // Display names read elsewhere (a rebuild of the catalogue), taken as if read here: the next
    // call of pools() reads them only from files changed since (see BaseDirectory::learn()).
    void learnNames(const BaseNamesRead &read) { m_directory.learn(read); }

    // Bytes held for the pools: the bases' bytes and word positions.
    qsizetype memoryBytes() const;
    // How many times a file has been read so far: a base file whole or for its display name, or the
    // unused-words list.
    qsizetype filesRead() const { return m_filesRead + m_directory.namesRead(); }

private:
    struct CachedBase
    {
        FileStamp stamp;
        quint64 unusedVersion = 0;
        std::shared_ptr<const BaseWords> words;
    };

    // What a base needs before its words can be drawn: nothing, sorting out the words of the
    // unused-words list again, or reading its file.
    enum class Work { None, Filter, Read };

    void refreshUnusedWords();
    Work workOn(const QString &path) const;
    // One block of memory for the bases of the paths that are to be read or sorted again; none
    // when no base is.
    std::shared_ptr<BulkMemory> memoryFor(const QStringList &paths) const;
    // Reads or sorts again each base of the paths that needs it, into `kept` (by path) with the
    // bases that need nothing.
    void prepareBases(
        const QStringList &paths, QHash<QString, CachedBase> &kept, const std::shared_ptr<BulkMemory> &memory);
    std::shared_ptr<const BaseWords> readBase(
        const QString &path, FileStamp &stamp, const std::shared_ptr<BulkMemory> &memory) const;

    std::chrono::nanoseconds m_settle;
    qint64 m_parallelBytes;
    BaseDirectory m_directory;
    QString m_unusedPath;
    FileStamp m_unusedStamp;
    bool m_unusedRead = false;
    UnusedWords m_unused;
    // Raised whenever the unused-words list reads differently.
    quint64 m_unusedVersion = 0;
    QHash<QString, CachedBase> m_bases;
    WordPoolSet m_pools;
    qsizetype m_filesRead = 0;
};
