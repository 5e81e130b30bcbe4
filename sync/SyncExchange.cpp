#include "sync/SyncExchange.h"

#include "platform/Cp1251.h"
#include "platform/FileLock.h"
#include "platform/GrumbexError.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "platform/TaskGroup.h"
#include "platform/TextCompare.h"
#include "sync/FtpClient.h"
#include "sync/LocalFiles.h"
#include "sync/SyncProgress.h"
#include "words/BaseFiles.h"
#include "words/FilePath.h"
#include "words/FoldedBytes.h"
#include "words/LineBytes.h"
#include "words/LineFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString templatesName = u"Mask.txt"_s;
const QString basesFolder = u"BD"_s;

// The threads that write the merged bases: a few are enough for the file system to put the syncs of
// their files on the disk together.
constexpr int writeThreads = 4;

bool exists(const QString &path)
{
    return QFileInfo::exists(path);
}

// A NUL byte hides the lines after it from every reader: such a copy must not be replaced by one
// made from what could be read of it.
bool hidesLines(const QString &path)
{
    return LineFile::readBytes(path).contains('\0');
}

// Whether a reply says that the command was done.
bool isDone(const FtpReply &reply)
{
    return reply.code >= 200 && reply.code < 300;
}

// The case-folded unit: Latin and Cyrillic letters at once, the rest through the Unicode tables.
char16_t folded(char16_t unit)
{
    if (unit < 0x80)
        return unit >= u'A' && unit <= u'Z' ? char16_t(unit + 0x20) : unit;
    if (unit >= 0x410 && unit <= 0x42F)
        return char16_t(unit + 0x20);
    if (unit >= 0x430 && unit <= 0x45F)
        return unit;
    if (unit >= 0x400 && unit <= 0x40F)
        return char16_t(unit + 0x50);
    return QChar(unit).toCaseFolded().unicode();
}

// A hash of a line that two lines equal without regard to letter case share: FNV-1a over the
// case-folded characters, without a folded copy of the line. A line with surrogates is folded
// whole, code point by code point, as the comparison does.
size_t foldedHash(QStringView text)
{
    size_t hash = 14695981039346656037ULL;
    const auto mix = [&hash](char16_t unit) {
        hash ^= unit;
        hash *= 1099511628211ULL;
    };
    for (const QChar c : text) {
        if (c.isSurrogate()) {
            hash = 14695981039346656037ULL;
            for (const QChar whole : text.toString().toCaseFolded())
                mix(whole.unicode());
            return hash;
        }
        mix(folded(c.unicode()));
    }
    return hash;
}

// A hash of a line of bytes that two lines equal without regard to letter case share, through the
// bytes that stand for their characters (see FoldedBytes).
size_t foldedHash(QByteArrayView bytes)
{
    return size_t(FoldedBytes::hashOf(bytes.data(), bytes.size()));
}

bool sameLine(QStringView a, QStringView b)
{
    return TextCompare::sameText(a, b);
}

bool sameLine(QByteArrayView a, QByteArrayView b)
{
    return FoldedBytes::foldTable().same(a, b);
}

// The lines of a list (of texts or of views) with their hashes, looked up without regard to letter
// case in an open-addressing table, so that the merge is linear in the number of lines.
template<typename Lines>
class FoldedLines
{
public:
    // `table`: the memory of the slots, whatever it held before.
    FoldedLines(const Lines &lines, const std::vector<size_t> &hashes, std::vector<qsizetype> &table)
        : m_lines(lines)
        , m_hashes(hashes)
        , m_slots(table)
    {
        grow(std::max<qsizetype>(16, lines.size() * 2));
        for (qsizetype i = 0; i < lines.size(); ++i)
            add(i);
    }

    template<typename Text>
    bool contains(const Text &text, size_t hash) const
    {
        for (size_t slot = hash & m_mask;; slot = (slot + 1) & m_mask) {
            const qsizetype line = m_slots[slot];
            if (line < 0)
                return false;
            if (m_hashes[size_t(line)] == hash && sameLine(m_lines[line], text))
                return true;
        }
    }

    // The line at that position of the list (its hash beside it) joins the lines looked up.
    void add(qsizetype line)
    {
        if (size_t(m_count + 1) * 2 > m_slots.size())
            grow(qsizetype(m_slots.size()) * 2);
        place(line);
        ++m_count;
    }

private:
    void place(qsizetype line)
    {
        size_t slot = m_hashes[size_t(line)] & m_mask;
        while (m_slots[slot] >= 0)
            slot = (slot + 1) & m_mask;
        m_slots[slot] = line;
    }

    void grow(qsizetype atLeast)
    {
        size_t size = 16;
        while (size < size_t(atLeast))
            size *= 2;
        m_slots.assign(size, -1);
        m_mask = size - 1;
        for (qsizetype line = 0; line < m_count; ++line)
            place(line);
    }

    const Lines &m_lines;
    const std::vector<size_t> &m_hashes;
    std::vector<qsizetype> &m_slots;
    size_t m_mask = 0;
    qsizetype m_count = 0;
};

template<typename Lines>
void hashLines(const Lines &lines, std::vector<size_t> &hashes)
{
    hashes.clear();
    hashes.reserve(size_t(lines.size()));
    for (const auto &line : lines)
        hashes.push_back(foldedHash(line));
}

template<typename Lines>
std::vector<size_t> hashesOf(const Lines &lines)
{
    std::vector<size_t> hashes;
    hashLines(lines, hashes);
    return hashes;
}

// Appends to `to` every line of `from` from `first` on that it does not hold; the hashes of both
// lists stay beside them.
template<typename Lines>
int appendMissing(
    Lines &to, std::vector<size_t> &toHashes, const Lines &from, const std::vector<size_t> &fromHashes, qsizetype first)
{
    std::vector<qsizetype> table;
    FoldedLines<Lines> held(to, toHashes, table);
    int appended = 0;
    for (qsizetype i = first; i < from.size(); ++i) {
        const size_t hash = fromHashes[size_t(i)];
        if (held.contains(from[i], hash))
            continue;
        to.append(from[i]);
        toHashes.push_back(hash);
        held.add(to.size() - 1);
        ++appended;
    }
    return appended;
}

// The memory that the merges of a run's bases work in, kept from one base to the next: lists,
// hashes and tables the size of a base, taken anew for each, would be fresh pages each time, which
// cost more to touch than the merge's own work on them.
struct MergeRoom
{
    QList<QByteArrayView> lines;
    QList<QByteArrayView> copyLines;
    std::vector<size_t> hashes;
    std::vector<qsizetype> table;
    std::vector<qsizetype> others;
};

// Up to this many lines of a copy are looked for along the list, one after the other; more are looked
// up in a table built over it.
constexpr size_t searchedAlong = 16;

// Appends to `lines` every line of `copy` from `first` on that it does not hold, as appendMissing()
// does. A base and the server's copy of it are mostly the same lines in the same places: a line of
// the copy that has the same bytes as the line at its place here is held, and only the others are
// looked for.
template<typename Lines>
int appendMissingLines(Lines &lines, const Lines &copy, qsizetype first, MergeRoom &room)
{
    std::vector<qsizetype> &others = room.others;
    others.clear();
    const qsizetype here = lines.size();
    for (qsizetype i = first; i < copy.size(); ++i) {
        if (i >= here || lines[i] != copy[i])
            others.push_back(i);
    }
    int appended = 0;
    if (others.size() <= searchedAlong) {
        for (const qsizetype i : others) {
            const auto &line = copy[i];
            const auto held = std::find_if(
                lines.cbegin(), lines.cend(), [&line](const auto &mine) { return sameLine(mine, line); });
            if (held != lines.cend())
                continue;
            lines.append(line);
            ++appended;
        }
        return appended;
    }
    hashLines(lines, room.hashes);
    FoldedLines<Lines> held(lines, room.hashes, room.table);
    for (const qsizetype i : others) {
        const size_t hash = foldedHash(copy[i]);
        if (held.contains(copy[i], hash))
            continue;
        lines.append(copy[i]);
        room.hashes.push_back(hash);
        held.add(lines.size() - 1);
        ++appended;
    }
    return appended;
}

// The lines of a line file's bytes as views into its decoded text, without a text of their own; the
// lines appended from another list are views into that list's text, which must outlive this one.
class LineList
{
public:
    explicit LineList(QByteArrayView bytes)
        : m_text(LineFile::decode(bytes))
        , m_lines(LineFile::lineViews(m_text))
    { }
    LineList(const LineList &) = delete;
    LineList &operator=(const LineList &) = delete;

    qsizetype size() const { return m_lines.size(); }
    QString first() const { return m_lines.first().toString(); }

    // Appends every line of the other list from `first` on that this one does not hold, as
    // SyncExchange::appendMissing() does; gives how many.
    int appendMissing(const LineList &other, qsizetype first, MergeRoom &room)
    {
        return appendMissingLines(m_lines, other.m_lines, first, room);
    }

    // The lines as a line file holds them, each followed by CR LF.
    QByteArray joined() const { return LineFile::joinViews(m_lines); }

private:
    QString m_text;
    QList<QStringView> m_lines;
};

// The same for bytes whose lines are compared as bytes, without decoding them: only where the code
// page folds byte by byte and every byte comes back as it was when decoded and encoded again, so
// that the lines written back are the bytes read, as LineList writes them.
class ByteLines
{
public:
    static bool takes(QByteArrayView bytes) { return FoldedBytes::foldTable().complete && Cp1251::encodesBack(bytes); }

    // The lines as LineBytes finds them, as views into the bytes given, which must outlive the list;
    // they are kept in `room`, whose earlier lines go.
    ByteLines(const QByteArray &bytes, QList<QByteArrayView> &room)
        : m_lines(room)
    {
        m_lines.clear();
        const LineBytes file(bytes);
        for (std::optional<LineBytes::Line> line = file.firstLine(); line; line = file.lineAfter(*line))
            m_lines.append(file.bytesOf(*line));
    }
    explicit ByteLines(const QByteArray &bytes)
        : ByteLines(bytes, m_own)
    { }
    ByteLines(const ByteLines &) = delete;
    ByteLines &operator=(const ByteLines &) = delete;

    qsizetype size() const { return m_lines.size(); }
    QString first() const { return Cp1251::decode(m_lines.first()); }

    int appendMissing(const ByteLines &other, qsizetype first, MergeRoom &room)
    {
        return appendMissingLines(m_lines, other.m_lines, first, room);
    }

    QByteArray joined() const
    {
        qsizetype size = 0;
        for (const QByteArrayView line : m_lines)
            size += line.size() + 2;
        QByteArray bytes(size, Qt::Uninitialized);
        char *out = bytes.data();
        for (const QByteArrayView line : m_lines) {
            std::memcpy(out, line.data(), size_t(line.size()));
            out += line.size();
            *out++ = '\r';
            *out++ = '\n';
        }
        return bytes;
    }

private:
    QList<QByteArrayView> m_own;
    QList<QByteArrayView> &m_lines;
};

// The lines of a line file's bytes, compared without regard to case as bytes where they can be,
// else decoded.
template<typename Work>
auto withLines(const QByteArray &bytes, const Work &work)
{
    if (ByteLines::takes(bytes)) {
        ByteLines lines(bytes);
        return work(lines);
    }
    LineList lines(bytes);
    return work(lines);
}

// SyncExchange::mergeBase() in the room given.
SyncExchange::BaseMerge mergeBaseIn(
    MergeRoom &room, const QByteArray &mine, const QByteArray &theirs, const std::function<bool(const QString &)> &take)
{
    const auto merged = [&take, &room](auto &lines, const auto &copy) {
        SyncExchange::BaseMerge result;
        if (copy.size() > 1 && lines.size() > 0 && take(copy.first()))
            result.added = lines.appendMissing(copy, 1, room);
        result.bytes = lines.joined();
        return result;
    };
    if (ByteLines::takes(mine) && ByteLines::takes(theirs)) {
        ByteLines lines(mine, room.lines);
        const ByteLines copy(theirs, room.copyLines);
        return merged(lines, copy);
    }
    LineList lines(mine);
    const LineList copy(theirs);
    return merged(lines, copy);
}

} // namespace

SyncExchange::SyncExchange(
    FtpClient *client, SyncProgress *progress, QString programFolder, RefreshCatalogue refreshCatalogue, Mode mode)
    : m_client(client)
    , m_progress(progress)
    , m_folder(std::move(programFolder))
    , m_refreshCatalogue(std::move(refreshCatalogue))
    , m_mode(mode)
{ }

QString SyncExchange::local(const QString &relativeName) const
{
    return ProgramFolder::resolveIn(m_folder, relativeName);
}

void SyncExchange::mayChange() const
{
    if (m_mode == Mode::Look)
        throw NeedsLock {};
}

int SyncExchange::run(bool askBases, const ChooseBases &chooseBases)
{
    m_newWords = 0;
    templates();
    enterBases();
    const QStringList downloads = chooseDownloads();
    download(downloads);
    merge(downloads, askBases, chooseBases);
    upload();
    return m_newWords;
}

int SyncExchange::appendMissing(QStringList &to, const QStringList &from, qsizetype first)
{
    std::vector<size_t> toHashes = hashesOf(to);
    return ::appendMissing(to, toHashes, from, hashesOf(from), first);
}

int SyncExchange::mergeTemplates(QStringList &local, QStringList &server)
{
    std::vector<size_t> localHashes = hashesOf(local);
    std::vector<size_t> serverHashes = hashesOf(server);
    ::appendMissing(server, serverHashes, local, localHashes, 0);
    return ::appendMissing(local, localHashes, server, serverHashes, 0);
}

SyncExchange::BaseMerge SyncExchange::mergeBase(
    const QByteArray &mine, const QByteArray &theirs, const std::function<bool(const QString &)> &take)
{
    MergeRoom room;
    return mergeBaseIn(room, mine, theirs, take);
}

void SyncExchange::templates()
{
    const FtpListing &root = m_client->listing();
    const qsizetype onServer = root.indexOf(templatesName);
    const QString localFile = local(templatesName);

    if (onServer < 0) {
        // The server has none: it gets ours.
        mayChange();
        m_progress->fillGauge();
        m_progress->setDone(SyncProgress::MasksDownload);
        m_progress->advanceTo(SyncProgress::MasksUpload);
        replaceOnServer(localFile, templatesName);
        return;
    }
    const qint32 listedSize = LocalFiles::listedSize(root, onServer);
    if (listedSize == LocalFiles::GetSizeofFile(localFile)) {
        // Of the same size: taken as the same.
        for (const int step : { SyncProgress::MasksDownload, SyncProgress::MasksMerge, SyncProgress::MasksUpload })
            m_progress->setDone(step);
        m_progress->highlight(SyncProgress::BasesPreparation);
        return;
    }

    mayChange();
    const QString serverCopy = local(u"Temp/"_s + templatesName);
    m_progress->highlight(SyncProgress::MasksDownload);
    // A copy that does not come whole is an error: nothing of it is merged or sent back.
    m_client->download(templatesName, serverCopy, listedSize);
    m_progress->fillGauge();
    m_progress->advanceTo(SyncProgress::MasksMerge);

    const bool serverHidesLines = hidesLines(serverCopy);
    {
        // Another copy of the program in this folder merges into the same file: one after the other.
        const FileLock lock(localFile);
        QStringList mine = LineFile::loadForRewrite(localFile);
        QStringList theirs = LineFile::load(serverCopy);
        m_progress->setMaximum(mine.size() + theirs.size());
        m_newWords += mergeTemplates(mine, theirs);
        m_progress->fillGauge();
        LineFile::save(localFile, mine);
        LineFile::save(serverCopy, theirs);
    }
    m_progress->fillGauge();
    m_progress->advanceTo(SyncProgress::MasksUpload);

    if (serverHidesLines) {
        m_progress->appendLog(u"Маски на сервере не заменены: байт NUL скрывает часть их строк."_s);
        return;
    }
    replaceOnServer(serverCopy, templatesName);
}

void SyncExchange::replaceOnServer(const QString &localPath, const QString &remote)
{
    // The file goes up under a name of its own, hidden from listings (a name that no run takes for a
    // template or a base), and is then renamed over the server's copy: a reader sees the old or the
    // new file, never half of one.
    const QString temporary
        = u"."_s + remote + u".part-"_s + QString::number(QRandomGenerator::global()->generate64(), 36);
    try {
        m_client->allocateAndUpload(LocalFiles::GetSizeofFile(localPath), localPath, temporary);
    } catch (const GrumbexError &) {
        // Nothing went up when the allocation failed.
        if (!m_client->allocationFailed())
            discardOnServer(temporary);
        throw;
    }
    FtpReply reply = renameOnServer(temporary, remote);
    if (!isDone(reply)) {
        // A server that renames nothing over an existing file: it goes first.
        m_client->exchange("DELE", remote);
        reply = renameOnServer(temporary, remote);
    }
    if (!isDone(reply)) {
        discardOnServer(temporary);
        throw GrumbexError(reply.text());
    }
}

FtpReply SyncExchange::renameOnServer(const QString &from, const QString &to)
{
    // Sent together: a server takes RNTO only after an RNFR that it accepted, and refuses it
    // otherwise.
    auto [named, renamed] = m_client->exchangeBoth("RNFR", from, "RNTO", to);
    if (named.code / 100 != 3)
        return named;
    return renamed;
}

void SyncExchange::discardOnServer(const QString &name)
{
    try {
        if (m_client->isConnected())
            m_client->exchange("DELE", name);
    } catch (const GrumbexError &) {
        // The error that ends the run is the one that came first.
    }
}

void SyncExchange::enterBases()
{
    m_progress->fillGauge();
    m_progress->advanceTo(SyncProgress::BasesPreparation);
    m_progress->setMaximum(3);
    if (m_client->listing().indexOf(basesFolder) < 0) {
        mayChange();
        m_client->makeDirectory(basesFolder);
    }
    m_progress->setProgress(1);
    // The base files here are looked at while the server lists its own, and then the window's
    // catalogue is rebuilt: when no base is written here before the upload step, the step takes the
    // bases as this rebuild found them. The two go one after the other, in one thread: together they
    // take about as long as the listing, and each would slow the other (and a server on this machine).
    // The change of folder goes with the listing's data port, and the thread starts once the commands
    // have gone, not ahead of them.
    m_client->changeDirectoryAndList(basesFolder, [this] { startExamination(); });
    m_enteredBases = true;
    m_progress->setProgress(2);
    m_progress->fillGauge();
    m_progress->advanceTo(SyncProgress::BasesListing);
}

void SyncExchange::startExamination()
{
    std::promise<QHash<QString, LocalBase>> found;
    std::future<QHash<QString, LocalBase>> bases = found.get_future();
    try {
        m_listingRead = AsideWork<BaseNamesRead>([this, found = std::move(found)]() mutable {
            // What is examined here for the downloads spares the rebuild examining it again.
            BaseFiles::Examined examined;
            try {
                examined = examineHere();
                found.set_value(localBases(examined));
            } catch (...) {
                examined = {};
                found.set_exception(std::current_exception());
            }
            return m_refreshCatalogue ? m_refreshCatalogue(examined) : BaseNamesRead();
        });
    } catch (const std::system_error &) {
        // No thread to be had: the bases here are looked at when they are needed.
        return;
    }
    m_localBases = std::move(bases);
}

QStringList SyncExchange::chooseDownloads()
{
    const FtpListing &bases = m_client->listing();
    QStringList downloads;
    if (bases.count() > 0)
        m_progress->setMaximum(bases.count());
    // The base files here by their names as written, listed once; any other name is looked for.
    const QHash<QString, LocalBase> listedHere = m_localBases.valid() ? m_localBases.get() : localBases(examineHere());
    for (qsizetype i = 0; i < bases.count(); ++i) {
        const QString &name = bases.names[i];
        // A hidden name is another user's upload on its way, never a base.
        if (!bases.isFolder(i) && FtpListing::isPlainName(name) && !name.startsWith(u'.')) {
            const auto listed = listedHere.constFind(name);
            const QString mine = listed != listedHere.cend() ? listed->path : local(basesFolder + u'/' + name);
            // A file that opens exists; one that does not may exist all the same (unreadable).
            const qint32 size = listed != listedHere.cend() ? listed->size : LocalFiles::GetSizeofFile(mine);
            const bool same = (size >= 0 || exists(mine)) && LocalFiles::listedSize(bases, i) == size;
            if (!same) {
                downloads.append(name);
                m_listedSizes.insert(name, bases.sizeValue(i).value_or(-1));
            }
        }
        m_progress->setProgress(i + 1);
    }
    m_progress->fillGauge();
    m_progress->advanceTo(SyncProgress::BasesDownload);
    return downloads;
}

BaseFiles::Examined SyncExchange::examineHere() const
{
    // Each file opened by its name in the folder as it is listed.
    return { m_folder, BaseFiles::listExamined(m_folder, BaseFiles::Examination::Opening) };
}

QHash<QString, SyncExchange::LocalBase> SyncExchange::localBases(const BaseFiles::Examined &examined) const
{
    QHash<QString, LocalBase> bases;
    for (const BaseFiles::ListedFile &file : examined.files) {
        const qint32 size = file.stamp.isValid() ? static_cast<qint32>(static_cast<quint32>(file.stamp.size())) : -1;
        bases.insert(file.path.sliced(file.path.lastIndexOf(u'/') + 1), { file.path, size });
    }
    return bases;
}

void SyncExchange::download(const QStringList &names)
{
    if (!names.isEmpty()) {
        mayChange();
        m_progress->setMaximum(names.size());
        for (qsizetype i = 0; i < names.size(); ++i) {
            m_progress->setProgress(i);
            // A copy that does not come whole is an error: nothing of it is merged or installed.
            // A working copy: a base merged from it is synced as it is written, one installed from it
            // as it is installed.
            m_client->download(names[i], local(u"Temp/"_s + names[i]), m_listedSizes.value(names[i], -1),
                FtpClient::Keeping::Unsynced);
        }
    }
    m_progress->fillGauge();
    m_progress->advanceTo(SyncProgress::BasesMerge);
}

void SyncExchange::merge(const QStringList &names, bool askBases, const ChooseBases &chooseBases)
{
    if (names.isEmpty()) {
        m_progress->fillGauge();
        m_progress->advanceTo(SyncProgress::BasesUpload);
        return;
    }
    m_basesWritten = true;
    const QList<BaseEntry> entries = askBases ? offer(names, chooseBases) : QList<BaseEntry>();
    const auto taken = [&](const QString &displayName) {
        if (!askBases)
            return true;
        for (const BaseEntry &entry : entries) {
            if (TextCompare::sameText(entry.name, displayName))
                return entry.choice != Choice::Unchecked;
        }
        return false;
    };

    m_progress->setMaximum(names.size());
    // The bases are written by a few threads while the next ones are merged, so that the syncs of
    // many files go to the disk together; an error ends the run once the writes under way are over.
    TaskGroup writes(writeThreads);
    MergeRoom room;
    for (qsizetype i = 0; i < names.size(); ++i) {
        m_progress->setProgress(i);
        const QString mine = local(basesFolder + u'/' + names[i]);
        const QString copy = local(u"Temp/"_s + names[i]);
        // The server's copy is read once: for the NUL byte that would hide lines and for its lines.
        const bool haveCopy = exists(copy);
        const QByteArray copyBytes = haveCopy ? LineFile::readBytes(copy) : QByteArray();
        if (copyBytes.contains('\0')) {
            m_keepOnServer.insert(names[i].toLower());
            m_progress->appendLog(
                u"База \"%1\" на сервере не будет заменена: байт NUL скрывает часть её строк."_s.arg(names[i]));
        }
        // Another copy of the program in this folder changes the same base: one after the other. The
        // lock is held until the base's new version is in place, by the thread that writes it.
        const auto lock = std::make_shared<const FileLock>(mine);
        if (exists(mine) && haveCopy) {
            // A base whose lines after a NUL byte cannot be seen is never written back.
            const QByteArray bytes = LineFile::readBytes(mine);
            if (bytes.contains('\0'))
                throw LineFile::hiddenLines(mine);
            BaseMerge merged = mergeBaseIn(room, bytes, copyBytes, taken);
            if (merged.added) {
                m_newWords += *merged.added;
                m_mergedHere.insert(names[i].toLower());
            }
            writes.run([lock, mine, joined = std::move(merged.bytes)] { LineFile::saveBytes(mine, joined); });
        } else {
            const QByteArray bytes = haveCopy ? copyBytes : LineFile::readBytes(copy);
            withLines(bytes, [&](const auto &theirs) {
                if (theirs.size() > 1 && taken(theirs.first())) {
                    // A copy written as its lines are written back is put in place as it is (or, where it
                    // cannot be, written as it is).
                    if (LineBytes(bytes).isCanonical()) {
                        writes.run([lock, copy, mine, bytes] {
                            if (!LocalFiles::installCopy(copy, mine))
                                LineFile::saveBytes(mine, bytes);
                        });
                    } else {
                        writes.run([lock, mine, joined = theirs.joined()] { LineFile::saveBytes(mine, joined); });
                    }
                    m_mergedHere.insert(names[i].toLower());
                }
            });
        }
    }
    writes.finish();
    m_progress->fillGauge();
    m_progress->advanceTo(SyncProgress::BasesUpload);
}

QList<SyncExchange::BaseEntry> SyncExchange::offer(const QStringList &names, const ChooseBases &chooseBases)
{
    IniFile choices(local(u"BDload.ini"_s));
    QList<BaseEntry> entries;
    for (const QString &name : names) {
        const QString copy = local(u"Temp/"_s + name);
        if (!exists(copy))
            continue;
        const QStringList lines = LineFile::load(copy);
        if (lines.size() <= 1)
            continue;
        const QString &displayName = lines.first();
        const bool wanted = choices.readBool(displayName, u"Load"_s, true);
        const Choice choice = !wanted                  ? Choice::Unchecked
            : exists(local(basesFolder + u'/' + name)) ? Choice::Grayed
                                                       : Choice::Checked;
        entries.append({ displayName, choice });
    }
    if (chooseBases(entries)) {
        for (const BaseEntry &entry : std::as_const(entries))
            choices.writeBool(entry.name, u"Load"_s, entry.choice != Choice::Unchecked);
        choices.flush();
    } else {
        // Cancelled: no downloaded base is taken in this run.
        for (BaseEntry &entry : entries)
            entry.choice = Choice::Unchecked;
    }
    return entries;
}

void SyncExchange::upload()
{
    // The window's catalogue is rebuilt; the bases are taken as it lists them, each name by its file.
    // What the rebuild read of each file gives its display name and its size: the catalogue's
    // entries, the first file of each name and the sizes to send. Without a catalogue of this
    // folder, the files are read here.
    BaseNamesRead read;
    if (m_listingRead.valid() && !m_basesWritten) {
        read = m_listingRead.get();
    } else if (m_refreshCatalogue) {
        // The rebuild made during the listing came before the bases written since: it is done again.
        if (m_listingRead.valid()) {
            try {
                m_listingRead.get();
            } catch (...) { }
        }
        read = m_refreshCatalogue({});
    }
    m_catalogueCurrent = m_refreshCatalogue && QDir::cleanPath(read.programFolder) == QDir::cleanPath(m_folder)
        && read.names.size() == read.paths.size();
    if (!m_catalogueCurrent) {
        read.paths = BaseFiles::list(m_folder);
        read.names = LineFile::loadFirstLines(read.paths);
    }
    const QStringList &paths = read.paths;
    const QList<LineFile::FirstLine> &firstLines = read.names;
    // The first file of each name, by its place in the listing.
    QHash<QString, qsizetype> firstFileOf;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (firstLines[i].line && !firstFileOf.contains(*firstLines[i].line))
            firstFileOf.insert(*firstLines[i].line, i);
    }
    // Each upload: its file's name, the file as listed here, and its size as it was opened for its
    // display name.
    struct Upload
    {
        QString name;
        QString path;
        qint32 size;
    };
    QList<Upload> uploads;
    for (const LineFile::FirstLine &first : firstLines) {
        if (!first.line)
            continue;
        const qsizetype file = firstFileOf.value(*first.line);
        // A file whose name is no text (a Windows name in its code page's bytes) has no name to
        // give the server: it stays here.
        if (FilePath::isEscaped(paths[file])) {
            m_progress->appendLog(u"Не отправлена база \"%1\": имя её файла не в UTF-8"_s.arg(*first.line));
            continue;
        }
        uploads.append({ QFileInfo(paths[file]).fileName(), paths[file],
            static_cast<qint32>(static_cast<quint32>(firstLines[file].stamp.size())) });
    }
    if (!uploads.isEmpty()) {
        m_progress->setMaximum(0);
        qint64 total = 0;
        for (const Upload &upload : std::as_const(uploads))
            total += upload.size;
        m_progress->setMaximum(total);
    }
    const FtpListing &listed = m_client->listing();
    // The position of the first entry of the listing whose name equals the name in lower case
    // exactly (letter case counts), or -1; the entries are put in a table once for all the names.
    QHash<QString, qsizetype> firstEntries;
    firstEntries.reserve(listed.names.size());
    for (qsizetype k = listed.names.size() - 1; k >= 0; --k)
        firstEntries.insert(listed.names[k], k);
    const auto IndexOfServerFile
        = [&firstEntries](const QString &name) { return firstEntries.value(name.toLower(), -1); };
    for (const Upload &upload : std::as_const(uploads)) {
        const QString &name = upload.name;
        const qint32 size = upload.size;
        const qsizetype k = IndexOfServerFile(name);
        if (k >= 0 && LocalFiles::listedSize(listed, k) == size) {
            m_progress->addProgress(size);
            continue;
        }
        if (m_keepOnServer.contains(name.toLower())) {
            m_progress->addProgress(size);
            continue;
        }
        // A bigger copy on the server that this run did not merge here holds words this base lacks:
        // it stays for the next run to merge.
        if (k >= 0 && LocalFiles::listedSize(listed, k) > size && !m_mergedHere.contains(name.toLower())) {
            m_progress->appendLog(
                u"Не отправлена база \"%1\": на сервере она больше, а её слова сюда не взяты."_s.arg(name));
            m_progress->addProgress(size);
            continue;
        }
        mayChange();
        m_progress->setTransferMark(0);
        replaceOnServer(upload.path, name);
    }
    m_progress->fillGauge();
    m_progress->advanceTo(SyncProgress::UpdateCheck);
}
