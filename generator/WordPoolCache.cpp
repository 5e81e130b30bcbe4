#include "generator/WordPoolCache.h"

#include "platform/BulkMemory.h"
#include "platform/GrumbexError.h"
#include "platform/ProgramFolder.h"
#include "platform/TaskGroup.h"
#include "words/LineFile.h"

#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

WordPoolCache::WordPoolCache(std::chrono::nanoseconds settle, qint64 parallelBytes)
    : m_settle(settle)
    , m_parallelBytes(parallelBytes)
    // Sharing out every base shares out every display name too.
    , m_directory(settle, parallelBytes == 0 ? 0 : LineFile::parallelFirstLines)
{ }

const WordPoolSet &WordPoolCache::pools(const QStringList &checkedBases)
{
    // The files are examined in the order in which collectWordPools() reads them, so the first file
    // that cannot be read is the same.
    refreshUnusedWords();
    m_directory.refresh();

    QStringList paths;
    for (const QString &name : checkedBases) {
        const QString path = m_directory.fileOf(name);
        if (!path.isEmpty())
            paths.append(path);
    }
    // The bases read or sorted again now share one block of memory: a first insult over many bases
    // asks the system for its memory a few times instead of thousands.
    const std::shared_ptr<BulkMemory> memory = memoryFor(paths);
    QHash<QString, CachedBase> kept;
    prepareBases(paths, kept, memory);
    QList<std::shared_ptr<const BaseWords>> bases;
    for (const QString &path : std::as_const(paths))
        bases.append(kept.value(path).words);
    if (memory)
        memory->trim();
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
    UnusedWords unused;
    if (stamp.isValid()) {
        unused = UnusedWords::read(path, &readStamp);
        ++m_filesRead;
    }
    if (!m_unusedRead || !(unused == m_unused))
        ++m_unusedVersion;
    m_unused = std::move(unused);
    m_unusedPath = path;
    m_unusedStamp = readStamp;
    m_unusedRead = true;
}

WordPoolCache::Work WordPoolCache::workOn(const QString &path) const
{
    const auto cached = m_bases.constFind(path);
    if (cached == m_bases.cend() || !cached->words)
        return Work::Read;
    const FileStamp stamp = m_directory.stampOf(path);
    if (!(stamp.isValid() && cached->stamp == stamp && cached->stamp.settledFor(m_settle)))
        return Work::Read;
    return cached->unusedVersion == m_unusedVersion ? Work::None : Work::Filter;
}

std::shared_ptr<BulkMemory> WordPoolCache::memoryFor(const QStringList &paths) const
{
    // Room for the bytes of each base to be read, and for the positions of its words: at most one
    // word for every two bytes (a code and a line end), four bytes each.
    qint64 room = 0;
    QSet<QString> counted;
    for (const QString &path : paths) {
        if (counted.contains(path))
            continue;
        counted.insert(path);
        const qint64 size = std::max<qint64>(m_directory.stampOf(path).size(), 0);
        switch (workOn(path)) {
        case Work::Read:
            room += size + 2 * size + 64;
            break;
        case Work::Filter:
            room += 2 * size + 64;
            break;
        case Work::None:
            break;
        }
    }
    if (room == 0)
        return {};
    return BulkMemory::reserve(room);
}

void WordPoolCache::prepareBases(
    const QStringList &paths, QHash<QString, CachedBase> &kept, const std::shared_ptr<BulkMemory> &memory)
{
    // What each base needs, in the order given, each path once.
    struct Task
    {
        QString path;
        Work work;
        CachedBase base;
    };
    std::vector<Task> tasks;
    qint64 bytesToDo = 0;
    for (const QString &path : paths) {
        if (kept.contains(path))
            continue;
        const Work work = workOn(path);
        CachedBase base = m_bases.value(path);
        if (work == Work::Read) {
            // The old words are let go first, so that a large base is not held twice while it is read.
            base.words.reset();
            m_bases.remove(path);
            m_pools = WordPoolSet();
        }
        if (work != Work::None) {
            bytesToDo += std::max<qint64>(m_directory.stampOf(path).size(), 0);
            tasks.push_back({ path, work, base });
        }
        kept.insert(path, base);
    }

    std::atomic<qsizetype> filesRead = 0;
    const auto doTask = [this, &memory, &filesRead](Task &task) {
        if (task.work == Work::Read) {
            task.base.words = readBase(task.path, task.base.stamp, memory);
            ++filesRead;
        } else {
            task.base.words = std::make_shared<const BaseWords>(task.base.words->filtered(m_unused, memory));
        }
        task.base.unusedVersion = m_unusedVersion;
    };
    // Many bases to read, as on the first insult, are shared out between the processor's cores; a
    // failure is that of the first base given that failed, as when they are read one by one.
    const auto countReads = qScopeGuard([this, &filesRead] { m_filesRead += filesRead; });
    TaskGroup::forEach(qsizetype(tasks.size()), bytesToDo >= m_parallelBytes,
        [&doTask, &tasks](qsizetype i) { doTask(tasks[size_t(i)]); });
    for (Task &task : tasks)
        kept.insert(task.path, std::move(task.base));
}

std::shared_ptr<const BaseWords> WordPoolCache::readBase(
    const QString &path, FileStamp &stamp, const std::shared_ptr<BulkMemory> &memory) const
{
    if (m_directory.stampOf(path).size() > BaseWords::maxSize)
        throw GrumbexError::cannotOpenFile(path);
    QByteArray held;
    const QByteArrayView bytes = LineFile::readBytes(
        path, &stamp, [&memory](qsizetype size) { return memory ? memory->take(size) : nullptr; }, held);
    if (bytes.size() > BaseWords::maxSize)
        throw GrumbexError::cannotOpenFile(path);
    if (!held.isEmpty() && bytes.data() == held.constData()) {
        held.truncate(bytes.size());
        return std::make_shared<const BaseWords>(held, m_unused, memory);
    }
    return std::make_shared<const BaseWords>(bytes, memory, m_unused);
}
