/*
 * Reads a local folder into the manifest entries of a release and a list of what was left out,
 * with reasons. The constructor fixes the real path of the root, reads the top level through
 * readLevel and then reads each sub-folder which that call returned. An entry is taken, skipped
 * with a reason, or refused by an exception that ends the whole reading; only the manifest itself
 * is passed over without a record. The root must be known before the first level is read, since
 * symbolic links are checked against it.
 */
#include "sync/UpdateFolder.h"

#include "platform/GrumbexError.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

GrumbexError unreadableFolder(const QString &folder)
{
    return GrumbexError(u"Не удаётся прочитать папку обновления «%1»."_s.arg(QDir::toNativeSeparators(folder)));
}

GrumbexError refused(const QString &filePath, const QString &reason)
{
    return GrumbexError(u"«%1» не может войти в обновление: %2."_s.arg(QDir::toNativeSeparators(filePath), reason));
}

// The ranges are spelt out because QChar's own letter test would also accept Cyrillic and other
// scripts.
bool isDeliverableCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'.' || u == u'_'
        || u == u'-' || u == u'+';
}

bool isBackup(const QString &name)
{
    static const QStringList endings = { u"~"_s, u".bak"_s, u".orig"_s, u".swp"_s, u".tmp"_s };
    const QString lower = name.toLower();
    return std::any_of(endings.begin(), endings.end(), [&](const QString &end) { return lower.endsWith(end); });
}

// The same rule as isUpdateFile in SyncUpdate.cpp: the updating program ignores such files even
// when a manifest lists them.
bool isText(const QString &name)
{
    return name.toLower().endsWith(".txt"_L1);
}

// The entries of a folder, hidden ones included, in the order of their names.
QFileInfoList entriesOf(const QString &folder)
{
    // Checked first because QDir gives an empty list for a folder it cannot read, which would pass
    // for an empty folder.
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isReadable())
        throw unreadableFolder(folder);
    // Without QDir::System, dangling links and special files such as pipes would be missing from
    // the list on Unix, and readLevel could not refuse them.
    QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    // Compares code units, not by locale, so the order is the same on every machine: "Zeta.htm"
    // comes before "alpha.htm".
    std::sort(entries.begin(), entries.end(),
        [](const QFileInfo &a, const QFileInfo &b) { return a.fileName() < b.fileName(); });
    return entries;
}

} // namespace

UpdateFolder::UpdateFolder(const QString &folder)
{
    const QString cleaned = QDir::cleanPath(folder);
    const QFileInfo info(cleaned);
    if (!info.isDir() || !info.isReadable())
        throw unreadableFolder(cleaned);
    m_root = info.canonicalFilePath();
    const QStringList subFolders = readLevel(cleaned, QString());
    for (const QString &subFolder : subFolders)
        readLevel(cleaned + u'/' + subFolder, subFolder + u'/');
}

// Gives the reason for the first character that cannot pass, or nothing when the name is fit.
std::optional<QString> UpdateFolder::undeliverable(const QString &name)
{
    for (const QChar c : name) {
        if (c == u' ')
            return u"в имени пробел, а список файлов FTP-сервера отдаёт из такого имени только последнее слово"_s;
        if (!isDeliverableCharacter(c)) {
            // An unprintable character is shown by its code, padded to four digits: 7 becomes
            // "U+0007". Half of a surrogate pair is shown this way too.
            const QString shown = c.isPrint()
                ? u"«%1»"_s.arg(c)
                : u"U+"_s + QString::number(c.unicode(), 16).rightJustified(4, u'0').toUpper();
            return u"в имени знак %1, а без искажений через список файлов FTP-сервера проходят только латинские "
                   "буквы, цифры и знаки . _ - +"_s.arg(shown);
        }
    }
    return std::nullopt;
}

// An empty prefix marks the top level. The skips come before the name checks, so "my notes.bak" is
// merely skipped, while "my notes.htm" is refused for its blank.
QStringList UpdateFolder::readLevel(const QString &folder, const QString &prefix)
{
    const bool top = prefix.isEmpty();
    QStringList subFolders;
    QStringList taken;
    for (const QFileInfo &info : entriesOf(folder)) {
        const QString name = info.fileName();
        const QString path = prefix + name;
        const auto skip = [&](const QString &reason) { m_skipped.append({ path, reason }); };
        if (top && name == UpdateManifest::fileName())
            continue;
        // Stands before the skips, so a line break is an error even in the name of a hidden file
        // or a backup.
        if (name.contains(u'\n') || name.contains(u'\r')) {
            throw GrumbexError(u"Имя файла обновления «%1» содержит перевод строки и не может войти в манифест."_s.arg(
                QDir::toNativeSeparators(info.filePath())));
        }
        if (name.startsWith(u'.')) {
            skip(info.isDir() ? u"скрытая папка"_s : u"скрытый файл"_s);
            continue;
        }
        // SyncUpdate splits a path at its first slash: "Help/a/b.htm" would be sought as "a/b.htm"
        // in the listing of "Help" and the release refused as incomplete.
        if (info.isDir() && !top) {
            skip(u"папка внутри папки: обновление берёт папки только одного уровня"_s);
            continue;
        }
        if (!info.isDir() && isBackup(name)) {
            skip(u"резервная копия"_s);
            continue;
        }
        if (!info.isDir() && isText(name)) {
            skip(u"файлы .txt обновление не берёт"_s);
            continue;
        }
        if (const std::optional<QString> reason = undeliverable(name))
            throw refused(info.filePath(), *reason);
        requireInside(path, info.filePath());
        // Files and folders of one level share this list, so a file "help" clashes with a folder
        // "Help". Each level starts with an empty list.
        const auto clash = std::find_if(taken.begin(), taken.end(),
            [&](const QString &other) { return other.compare(name, Qt::CaseInsensitive) == 0; });
        if (clash != taken.end()) {
            throw refused(info.filePath(),
                u"«%1» и «%2» различаются только регистром букв, а папка программы их не различает"_s.arg(
                    prefix + *clash, path));
        }
        taken.append(name);
        // Only the name is kept here, so a folder without files adds no entry.
        if (info.isDir()) {
            subFolders.append(name);
            continue;
        }
        if (!info.isFile()) {
            throw GrumbexError(
                u"«%1» в папке обновления не обычный файл."_s.arg(QDir::toNativeSeparators(info.filePath())));
        }
        std::optional<UpdateManifest::Entry> entry = UpdateManifest::entryOf(path, info.filePath());
        if (!entry) {
            throw GrumbexError(
                u"Не удаётся прочитать файл обновления «%1»."_s.arg(QDir::toNativeSeparators(info.filePath())));
        }
        m_entries.append(std::move(*entry));
    }
    return subFolders;
}

void UpdateFolder::requireInside(const QString &path, const QString &filePath) const
{
    const QFileInfo info(filePath);
    if (!info.isSymLink())
        return;
    // The canonical path is empty when the link's target does not exist.
    const QString target = info.canonicalFilePath();
    if (target.isEmpty())
        throw refused(filePath, u"символическая ссылка «%1» никуда не ведёт"_s.arg(path));
    // The slash keeps a neighbour out: with the root "/r/GXUpdate", a target in "/r/GXUpdate2"
    // does not match. A link to the root itself is refused as well.
    if (!target.startsWith(m_root + u'/'))
        throw refused(filePath, u"символическая ссылка ведёт за пределы папки обновления, в «%1»"_s.arg(target));
}
