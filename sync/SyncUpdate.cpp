#include "sync/SyncUpdate.h"

#include "platform/GrumbexError.h"
#include "platform/ProgramFolder.h"
#include "sync/FtpClient.h"
#include "sync/LocalFiles.h"
#include "sync/SyncProgress.h"
#include "sync/UpdateManifest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString updateFolder = u"GXUpdate"_s;

bool isNavigation(const QString &name)
{
    return name == u"."_s || name == u".."_s;
}

} // namespace

const QString SyncUpdate::manifestName = u"Manifest.txt"_s;

SyncUpdate::SyncUpdate(FtpClient *client, SyncProgress *progress, QString updateKey)
    : m_client(client)
    , m_progress(progress)
    , m_updateKey(std::move(updateKey))
{ }

bool SyncUpdate::isUpdateFile(const QString &name, bool isFolder)
{
    if (isFolder)
        return false;
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 || name.mid(dot).toLower() != u".txt"_s;
}

bool SyncUpdate::outdated(const QString &localName, const FtpListing &listing, qsizetype entry) const
{
    const QString path = ProgramFolder::resolve(localName);
    // The size is converted for every update file that is counted.
    const qint32 size = LocalFiles::listedSize(listing, entry);
    return !QFileInfo::exists(path) || LocalFiles::GetSizeofFile(path) != size;
}

void SyncUpdate::run(const Prompts &prompts)
{
    // 1. Is there an update at all?
    qint64 updateSize = 0;
    bool anyOutdated = false;
    if (m_client->list().indexOf(updateFolder) < 0)
        return;

    // 2-4. What is outdated: the files of "GXUpdate" and of its sub-folders, one level deep.
    m_client->changeDirectory(updateFolder);
    const FtpListing top = m_client->list();
    QStringList subFolders;
    for (qsizetype i = 0; i < top.count(); ++i) {
        const QString &name = top.names[i];
        if (!FtpListing::isPlainName(name))
            continue;
        if (top.isFolder(i)) {
            if (!isNavigation(name))
                subFolders.append(name);
        } else if (isUpdateFile(name, false) && outdated(name, top, i)) {
            updateSize += LocalFiles::listedSize(top, i);
            anyOutdated = true;
        }
    }
    for (const QString &folder : std::as_const(subFolders)) {
        m_client->changeDirectory(folder);
        const FtpListing &files = m_client->list();
        for (qsizetype i = 0; i < files.count(); ++i) {
            const QString &name = files.names[i];
            if (FtpListing::isPlainName(name) && isUpdateFile(name, files.isFolder(i))
                && outdated(folder + u'/' + name, files, i)) {
                updateSize += LocalFiles::listedSize(files, i);
                anyOutdated = true;
            }
        }
        m_client->changeDirectory(u".."_s);
    }

    // 5-7. The listing once more, and the question.
    const FtpListing listing = m_client->list();
    m_progress->setMaximum(0);
    if (updateSize <= 0 || !anyOutdated)
        return;
    if (!prompts.question(u"Доступно обновление программы."_s,
            u"Вы хотите загрузить обновление программы?\r\nРазмер обновления: "_s + LocalFiles::SizeToText(updateSize)))
        return;

    // 8-10. Every outdated file into the staging folder first; nothing is put in place before the
    // whole update has passed the check.
    QDir().mkpath(ProgramFolder::resolve(u"Update"_s));
    m_staging = ProgramFolder::resolve(u"Temp/Update"_s);
    QDir(m_staging).removeRecursively();
    QDir().mkpath(m_staging);
    m_progress->setMaximum(updateSize);
    m_progress->setTransferMark(0);

    QList<Download> downloads;
    for (qsizetype i = 0; i < listing.count(); ++i) {
        const QString &name = listing.names[i];
        if (!FtpListing::isPlainName(name) || !isUpdateFile(name, listing.isFolder(i)) || !outdated(name, listing, i))
            continue;
        const bool isNew = !QFileInfo::exists(ProgramFolder::resolve(name));
        Download download { name, name, m_staging + u'/' + name, isNew ? name : u"Update/"_s + name };
        fetch(download);
        downloads.append(download);
    }
    for (qsizetype i = 0; i < listing.count(); ++i) {
        const QString &folder = listing.names[i];
        if (!listing.isFolder(i) || isNavigation(folder) || !FtpListing::isPlainName(folder))
            continue;
        m_client->changeDirectory(folder);
        // A listing moves the gauge like a file: by its own bytes, not less those of the file before.
        m_progress->setTransferMark(0);
        const FtpListing files = m_client->list();
        QDir().mkpath(ProgramFolder::resolve(u"Update/"_s + folder));
        for (qsizetype j = 0; j < files.count(); ++j) {
            const QString &name = files.names[j];
            const QString path = folder + u'/' + name;
            if (!FtpListing::isPlainName(name) || !isUpdateFile(name, files.isFolder(j)) || !outdated(path, files, j))
                continue;
            m_progress->setMaximum(m_progress->maximum() + LocalFiles::listedSize(files, j));
            const bool isNew = !QFileInfo::exists(ProgramFolder::resolve(path));
            Download download { name, path, m_staging + u'/' + path, isNew ? path : u"Update/"_s + path };
            QDir().mkpath(QFileInfo(download.staged).path());
            fetch(download);
            downloads.append(download);
        }
        m_client->changeDirectory(u".."_s);
    }

    // 11. Only an update that comes unaltered from the maker is installed.
    if (!verify(listing, downloads, prompts))
        return;
    install(downloads);

    // 12. Swaptail puts the replacements in place once the program has ended.
    if (prompts.question(u"Чтобы установить обновление надо закрыть программу. Продолжить?"_s,
            u"Для продолжения надо закрыть данную программу"_s)) {
        QProcess::startDetached(ProgramFolder::resolve(u"Swaptail"_s), {}, ProgramFolder::path());
        m_client->disconnect();
        prompts.endProgram();
    } else {
        prompts.information(u"Information"_s,
            u"Чтобы в ручную установить обновление\r\nзайдите в папку \"Grumbex\"\r\nи запустите Swaptail.exe"_s);
    }
}

void SyncUpdate::fetch(Download &download)
{
    m_progress->setTransferMark(0);
    m_client->download(download.remote, download.staged);
}

bool SyncUpdate::verify(const FtpListing &listing, const QList<Download> &downloads, const Prompts &prompts)
{
    try {
        const QString manifestCopy = m_staging + u'/' + manifestName;
        if (listing.indexOf(manifestName) < 0)
            throw GrumbexError(u"На сервере нет подписанного списка файлов обновления."_s);
        m_progress->setTransferMark(0);
        m_client->download(manifestName, manifestCopy);
        QFile manifestFile(manifestCopy);
        if (!manifestFile.open(QIODevice::ReadOnly))
            throw GrumbexError::cannotOpenFile(manifestCopy);
        const UpdateManifest manifest = UpdateManifest::verified(manifestFile.readAll(), m_updateKey);
        for (const Download &download : downloads)
            manifest.check(download.path, download.staged);
    } catch (const GrumbexError &error) {
        QDir(m_staging).removeRecursively();
        prompts.refused(u"Обновление не установлено: оно не прошло проверку подлинности.\r\n"_s + error.text());
        return false;
    }
    return true;
}

void SyncUpdate::install(const QList<Download> &downloads)
{
    for (const Download &download : downloads) {
        const QString target = ProgramFolder::resolve(download.target);
        QDir().mkpath(QFileInfo(target).path());
        QFile::remove(target);
        if (!QFile::rename(download.staged, target))
            throw GrumbexError::cannotCreateFile(target);
    }
    QDir(m_staging).removeRecursively();
}
