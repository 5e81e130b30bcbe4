#include "generator/WordPoolCache.h"

#include "platform/GrumbexError.h"
#include "platform/ProgramFolder.h"
#include "words/LineFile.h"

using namespace Qt::Literals::StringLiterals;

WordPoolCache::WordPoolCache(std::chrono::nanoseconds settle)
    : m_settle(settle)
    , m_directory(settle)
{ }

const WordPoolSet &WordPoolCache::pools(const QStringList &checkedBases)
{
    // The files are examined in the order in which collectWordPools() reads them, so the first file
    // that cannot be read is the same.
    refreshUnusedWords();
    m_directory.refresh();

    QHash<QString, CachedBase> kept;
    QList<std::shared_ptr<const BaseWords>> bases;
    for (const QString &name : checkedBases) {
        const QString path = m_directory.fileOf(name);
        if (!path.isEmpty())
            bases.append(wordsOf(path, kept));
    }
    // Bases no longer checked are let go.
    m_bases = std::move(kept);
    if (bases != m_pools.bases())
        m_pools = WordPoolSet(std::move(bases));
    return m_pools;
}

qsizetype WordPoolCache::memoryBytes() const
{
    qsizetype bytes = 0;
    for (const CachedBase &base : m_bases)
        bytes += base.words->memoryBytes();
    return bytes;
}

void WordPoolCache::refreshUnusedWords()
{
    const QString path = ProgramFolder::resolve(u"DontUsed.lst"_s);
    const FileStamp stamp = FileStamp::of(path);
    if (m_unusedRead && path == m_unusedPath && stamp == m_unusedStamp && m_unusedStamp.settledFor(m_settle))
        return;
    // A missing list is an empty one.
    FileStamp readStamp;
    QStringList entries;
    if (stamp.isValid()) {
        entries = LineFile::split(LineFile::readBytes(path, &readStamp));
        ++m_filesRead;
    }
    const UnusedWords unused(entries);
    if (!m_unusedRead || !(unused == m_unused))
        ++m_unusedVersion;
    m_unused = unused;
    m_unusedPath = path;
    m_unusedStamp = readStamp;
    m_unusedRead = true;
}

std::shared_ptr<const BaseWords> WordPoolCache::wordsOf(const QString &path, QHash<QString, CachedBase> &kept)
{
    if (const auto found = kept.constFind(path); found != kept.cend())
        return found->words;
    CachedBase base = m_bases.value(path);
    const FileStamp stamp = m_directory.stampOf(path);
    const bool unchanged = base.words && stamp.isValid() && base.stamp == stamp && base.stamp.settledFor(m_settle);
    if (!unchanged) {
        // The old words are let go first, so that a large base is not held twice while it is read.
        base.words.reset();
        m_bases.remove(path);
        m_pools = WordPoolSet();
        if (stamp.size() > BaseWords::maxSize)
            throw GrumbexError::cannotOpenFile(path);
        const QByteArray bytes = LineFile::readBytes(path, &base.stamp);
        if (bytes.size() > BaseWords::maxSize)
            throw GrumbexError::cannotOpenFile(path);
        base.words = std::make_shared<const BaseWords>(bytes, m_unused);
        base.unusedVersion = m_unusedVersion;
        ++m_filesRead;
    } else if (base.unusedVersion != m_unusedVersion) {
        base.words = std::make_shared<const BaseWords>(base.words->filtered(m_unused));
        base.unusedVersion = m_unusedVersion;
    }
    kept.insert(path, base);
    return base.words;
}
