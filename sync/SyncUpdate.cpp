#include "sync/SyncUpdate.h"

#include "platform/GrumbexError.h"
#include "platform/ProgramFolder.h"
#include "platform/SettingsKeys.h"
#include "platform/SettingsStore.h"
#include "sync/FtpClient.h"
#include "sync/LocalFiles.h"
#include "sync/SyncProgress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString updateFolder = u"GXUpdate"_s;
const QString replacementsFolder = u"Update"_s;
const QString stagingFolder = u"Temp/Update"_s;
// Values of the program key: the highest release accepted, and the update key that checked it.
const QString releaseValue = u"Update Release"_s;
const QString releaseKeyValue = u"Update Release Key"_s;
// A manifest holds a line for each of the program's files: far less than this.
constexpr qint32 maxManifestSize = 1024 * 1024;

const QString refusedText = u"Обновление не установлено: оно не прошло проверку подлинности.\r\n"_s;

// A release that does not pass: nothing of it is put in place, and the run goes on.
struct Refusal
{
    QString text;
};

// The update never takes ".txt" files.
bool isUpdateFile(const QString &path)
{
    return !path.toLower().endsWith(u".txt"_s);
}

// "Help" of "Help/Changes.htm"; empty for a file of GXUpdate itself.
QString folderOf(const QString &path)
{
    const qsizetype slash = path.indexOf(u'/');
    return slash < 0 ? QString() : path.first(slash);
}

QString nameOf(const QString &path)
{
    return path.sliced(path.indexOf(u'/') + 1);
}

// The entry of exactly that name; the manifest names files as the server has them.
qsizetype exactIndex(const FtpListing &listing, const QString &name)
{
    return listing.names.indexOf(name);
}

Refusal missing(const QString &path)
{
    return Refusal { u"На сервере нет файла обновления «%1», который подписан в манифесте: выпуск неполон."_s.arg(
        path) };
}

Refusal blocked(const QString &path, const QString &local)
{
    return Refusal { u"В папке программы на месте «%1» стоит не то, что несёт обновление: «%2». Уберите это, и "
                     "обновление встанет при следующей синхронизации."_s.arg(path, QDir::toNativeSeparators(local)) };
}

// Removes a file, a link or a folder with everything in it; a link is never followed.
bool removeEntry(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

} // namespace

SyncUpdate::SyncUpdate(
    FtpClient *client, SyncProgress *progress, const SettingsStore &store, QString updateKey, QString programFolder)
    : m_client(client)
    , m_progress(progress)
    , m_store(store)
    , m_updateKey(std::move(updateKey).trimmed())
    , m_folder(std::move(programFolder))
{ }

void SyncUpdate::run(const Prompts &prompts)
{
    if (!enterUpdateFolder())
        return;
    m_staging = ProgramFolder::resolveIn(m_folder, stagingFolder);
    // Whatever ends the step, none of its downloads stays behind.
    const auto dropStaging = qScopeGuard([this] { removeEntry(m_staging); });
    if (!removeEntry(m_staging) || !QDir().mkpath(m_staging))
        throw GrumbexError::cannotCreateFile(m_staging);

    std::optional<UpdateManifest> manifest;
    QList<Offer> offers;
    try {
        manifest = fetchManifest();
        if (!isNewer(*manifest))
            return;
        walkServerFolder(*manifest);
        m_progress->setMaximum(0);
        offers = compareProgramFolder(*manifest);
        if (offers.isEmpty()) {
            // The program folder holds the release already.
            keepRelease(*manifest);
            return;
        }
        if (!askToDownload(offers, prompts))
            return;
        downloadRelease(*manifest, offers);
    } catch (const Refusal &refusal) {
        prompts.refused(refusedText + refusal.text);
        return;
    }
    installRelease(offers);
    keepRelease(*manifest);
    handOver(prompts);
}

// Lists the root; when it holds "GXUpdate", goes there and lists it: the first listing of the walk.
bool SyncUpdate::enterUpdateFolder()
{
    if (list().indexOf(updateFolder) < 0)
        return false;
    m_client->changeDirectory(updateFolder);
    m_updateListing = list();
    m_subFolderListings.clear();
    return true;
}

// Downloads the manifest, no longer than it is listed and never longer than a manifest can be, and
// checks its signature with the update key.
UpdateManifest SyncUpdate::fetchManifest()
{
    const QString name = UpdateManifest::fileName();
    const qsizetype entry = exactIndex(m_updateListing, name);
    if (entry < 0 || m_updateListing.isFolder(entry))
        throw Refusal { u"На сервере нет подписанного списка файлов обновления (%1)."_s.arg(name) };
    const std::optional<qint32> size = m_updateListing.sizeValue(entry);
    if (!size || *size > maxManifestSize) {
        throw Refusal { u"Список файлов обновления на сервере (%1) не может быть настоящим: он больше %2 байт "
                        "или без размера."_s.arg(name)
                            .arg(maxManifestSize) };
    }
    const QString copy = stagedPath(name);
    m_progress->setTransferMark(0);
    m_client->download(name, copy, *size);
    QFile file(copy);
    if (!file.open(QIODevice::ReadOnly))
        throw GrumbexError::cannotOpenFile(copy);
    try {
        return UpdateManifest::verified(file.readAll(), m_updateKey);
    } catch (const GrumbexError &error) {
        throw Refusal { error.text() };
    }
}

// Only a release above the highest one accepted with this update key is taken: an older or the same
// one, validly signed as it may be, is passed over with a line in the log.
bool SyncUpdate::isNewer(const UpdateManifest &manifest)
{
    qint32 accepted = 0;
    try {
        const std::optional<SettingsKey> key = m_store.openKey(SettingsKeys::program(), true);
        if (!key) {
            throw Refusal { u"Хранилище настроек недоступно, и не узнать, какой выпуск программы принят последним."_s };
        }
        if (key->valueExists(releaseValue) && key->readString(releaseKeyValue) == m_updateKey)
            accepted = key->readInteger(releaseValue);
    } catch (const GrumbexError &error) {
        throw Refusal { error.text() };
    }
    if (manifest.release() > accepted)
        return true;
    m_progress->appendLog(u"Обновление на сервере (выпуск %1) не новее принятого раньше (выпуск %2): оно не "
                          "предлагается."_s.arg(manifest.release())
                              .arg(accepted));
    return false;
}

// Lists each sub-folder that the manifest names, once, and finds every signed file on the server in
// its signed size: a release of which the server lacks anything is refused whole.
void SyncUpdate::walkServerFolder(const UpdateManifest &manifest)
{
    for (const UpdateManifest::Entry &entry : manifest.entries()) {
        if (!isUpdateFile(entry.path))
            continue;
        const QString folder = folderOf(entry.path);
        if (!folder.isEmpty() && !m_subFolderListings.contains(folder)) {
            const qsizetype at = exactIndex(m_updateListing, folder);
            if (at < 0 || !m_updateListing.isFolder(at))
                throw missing(entry.path);
            m_client->changeDirectory(folder);
            m_subFolderListings.insert(folder, list());
            m_client->changeDirectory(u".."_s);
        }
        const FtpListing &listing = folder.isEmpty() ? m_updateListing : m_subFolderListings[folder];
        const qsizetype at = exactIndex(listing, nameOf(entry.path));
        if (at < 0 || listing.isFolder(at))
            throw missing(entry.path);
        if (listing.sizeValue(at) != entry.size) {
            throw Refusal { u"Файл обновления «%1» на сервере размером %2 байт, а подписан размером %3: это не тот "
                            "файл."_s.arg(entry.path, listing.sizes.at(at))
                                .arg(entry.size) };
        }
    }
}

// The files of the release that the program folder lacks or holds with another SHA-256. A folder
// (or anything but a file) where a file of the release belongs refuses the release with its name,
// since it would stop the file from ever being put in place.
QList<SyncUpdate::Offer> SyncUpdate::compareProgramFolder(const UpdateManifest &manifest) const
{
    QList<Offer> offers;
    for (const UpdateManifest::Entry &entry : manifest.entries()) {
        if (!isUpdateFile(entry.path))
            continue;
        const QString folder = folderOf(entry.path);
        if (!folder.isEmpty()) {
            const QFileInfo folderInfo(ProgramFolder::resolveIn(m_folder, folder));
            if ((folderInfo.exists() || folderInfo.isSymLink()) && !folderInfo.isDir())
                throw blocked(entry.path, folderInfo.filePath());
        }
        const QFileInfo place(ProgramFolder::resolveIn(m_folder, entry.path));
        if (place.exists() && !place.isFile())
            throw blocked(entry.path, place.filePath());
        if (UpdateManifest::matches(entry, place.filePath()))
            continue;
        offers.append({ entry, !place.exists() && !place.isSymLink() });
    }
    return offers;
}

bool SyncUpdate::askToDownload(const QList<Offer> &offers, const Prompts &prompts)
{
    qint64 updateSize = 0;
    for (const Offer &offer : offers)
        updateSize += offer.entry.size;
    // Empty files alone are no update.
    if (updateSize <= 0)
        return false;
    return prompts.question(u"Доступно обновление программы."_s,
        u"Вы хотите загрузить обновление программы?\r\nРазмер обновления: "_s + LocalFiles::SizeToText(updateSize));
}

// Downloads every offered file into the staging folder, each stopped at its signed size and checked
// against its signed digest: the files of "GXUpdate" first, then those of each sub-folder.
void SyncUpdate::downloadRelease(const UpdateManifest &manifest, const QList<Offer> &offers)
{
    qint64 updateSize = 0;
    QStringList folders = { QString() };
    for (const Offer &offer : offers) {
        updateSize += offer.entry.size;
        if (!folders.contains(folderOf(offer.entry.path)))
            folders.append(folderOf(offer.entry.path));
    }
    m_progress->setMaximum(updateSize);
    m_progress->setTransferMark(0);
    for (const QString &folder : std::as_const(folders)) {
        if (!folder.isEmpty())
            m_client->changeDirectory(folder);
        for (const Offer &offer : offers) {
            if (folderOf(offer.entry.path) != folder)
                continue;
            const QString staged = stagedPath(offer.entry.path);
            if (!QDir().mkpath(QFileInfo(staged).path()))
                throw GrumbexError::cannotCreateFile(QFileInfo(staged).path());
            m_progress->setTransferMark(0);
            m_client->download(nameOf(offer.entry.path), staged, offer.entry.size);
            try {
                manifest.check(offer.entry.path, staged);
            } catch (const GrumbexError &error) {
                throw Refusal { error.text() };
            }
        }
        if (!folder.isEmpty())
            m_client->changeDirectory(u".."_s);
    }
}

// Puts the checked release in place: new files straight to their places, replacements into
// "Update/", which holds one release at a time (what an older one left there, a folder in the way
// included, would otherwise be put in place over this one).
void SyncUpdate::installRelease(const QList<Offer> &offers)
{
    const QString replacements = ProgramFolder::resolveIn(m_folder, replacementsFolder);
    if (!removeEntry(replacements) || !QDir().mkpath(replacements))
        throw GrumbexError::cannotCreateFile(replacements);
    // The release's sub-folders have their places in "Update/", as Swaptail expects them.
    for (const QString &folder : m_subFolderListings.keys()) {
        if (!QDir().mkpath(replacements + u'/' + folder))
            throw GrumbexError::cannotCreateFile(replacements + u'/' + folder);
    }
    for (const Offer &offer : offers) {
        const QString target = offer.isNew
            ? ProgramFolder::resolveIn(m_folder, offer.entry.path)
            : ProgramFolder::resolveIn(m_folder, replacementsFolder + u'/' + offer.entry.path);
        const QString folder = QFileInfo(target).path();
        if (!QDir().mkpath(folder))
            throw GrumbexError::cannotCreateFile(folder);
        if (!QFile::rename(stagedPath(offer.entry.path), target))
            throw GrumbexError::cannotCreateFile(target);
    }
}

// The release is the highest accepted with this update key from now on. The key is written first: a
// write cut in between leaves a release that refuses more, never less.
void SyncUpdate::keepRelease(const UpdateManifest &manifest)
{
    // The release and the key it was accepted with are one change.
    SettingsChange change(m_store);
    std::optional<SettingsKey> key = change.openKey(SettingsKeys::program(), true);
    if (!key)
        throw GrumbexError(u"Не удаётся записать принятый выпуск обновления в хранилище настроек."_s);
    key->writeString(releaseKeyValue, m_updateKey);
    key->writeInteger(releaseValue, manifest.release());
    change.commit();
}

// Swaptail puts the replacements in place once the program has ended.
void SyncUpdate::handOver(const Prompts &prompts)
{
    if (prompts.question(u"Чтобы установить обновление надо закрыть программу. Продолжить?"_s,
            u"Для продолжения надо закрыть данную программу"_s)) {
        QProcess::startDetached(ProgramFolder::resolveIn(m_folder, u"Swaptail"_s), {}, m_folder);
        m_client->disconnect();
        prompts.endProgram();
    } else {
        prompts.information(u"Information"_s,
            u"Чтобы в ручную установить обновление\r\nзайдите в папку \"Grumbex\"\r\nи запустите Swaptail.exe"_s);
    }
}

// A listing moves the gauge like a file: by its own bytes, not less those of the file before.
const FtpListing &SyncUpdate::list()
{
    m_progress->setTransferMark(0);
    return m_client->list();
}

QString SyncUpdate::stagedPath(const QString &path) const
{
    return m_staging + u'/' + path;
}
