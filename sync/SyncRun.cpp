#include "sync/SyncRun.h"

#include "platform/AtomicFile.h"
#include "platform/Cp1251.h"
#include "platform/GrumbexError.h"
#include "platform/ProgramFolder.h"
#include "platform/SettingsKeys.h"
#include "platform/SettingsStore.h"
#include "sync/FtpClient.h"
#include "sync/ServerLock.h"
#include "sync/SyncProgress.h"
#include "sync/SyncUpdate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QScopeGuard>

#include <exception>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// The separator line that opens every record of the users list.
const QString recordSeparator = u"--==#{[1234567890987654321]}#==--"_s;

// The profile values of a record, in its order after the date.
const SettingsValue<QString> recordValues[] = { Settings::Profile::userName, Settings::Profile::sex,
    Settings::Profile::age, Settings::Profile::city, Settings::Profile::call, Settings::Profile::source };

// The system's long time format without the time zone that Qt's adds.
QString longTimeFormat()
{
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    static const QRegularExpression zone(u"\\s*t+"_s);
    return format.remove(zone).trimmed();
}

} // namespace

SyncRun::SyncRun(
    FtpClient *client, const SettingsStore &store, SyncProgress *progress, QString programFolder, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_store(store)
    , m_progress(progress)
    , m_gauge(progress)
    , m_folder(std::move(programFolder))
{
    connect(m_client, &FtpClient::status, this, &SyncRun::NMFTP1Status);
    connect(m_client, &FtpClient::error, this, &SyncRun::NMFTP1Error);
    connect(m_client, &FtpClient::failure, this, &SyncRun::NMFTP1Failure);
    connect(m_client, &FtpClient::unsupportedFunction, this, &SyncRun::NMFTP1UnSupportedFunction);
    connect(m_client, &FtpClient::packetReceived, this, &SyncRun::NMFTP1PacketRecvd);
    connect(m_client, &FtpClient::packetSent, this, &SyncRun::NMFTP1PacketSent);
}

QString SyncRun::local(const QString &relativeName) const
{
    return ProgramFolder::resolveIn(m_folder, relativeName);
}

QString SyncRun::dateTimeText(const QDateTime &when)
{
    const QLocale locale = QLocale::system();
    const QString date = locale.toString(when.date(), QLocale::ShortFormat);
    if (when.time() == QTime(0, 0))
        return date;
    return date + u' ' + locale.toString(when.time(), longTimeFormat());
}

QByteArray SyncRun::profileRecord(const SettingsKey &profileKey, const QDateTime &now)
{
    QStringList lines = { recordSeparator, dateTimeText(now) };
    for (const SettingsValue<QString> &value : recordValues)
        lines.append(profileKey.read(value));
    QByteArray record;
    for (const QString &line : std::as_const(lines))
        record += Cp1251::encode(line) + "\r\n";
    return record;
}

void SyncRun::run(const Options &options, const Prompts &prompts)
{
    if (m_running)
        return;
    m_running = true;
    const auto over = qScopeGuard([this] { m_running = false; });

    QDir().mkpath(local(u"Temp"_s));
    m_newWords = 0;
    m_endRequested = false;
    m_catalogueCurrent = false;
    m_progress->clearMarks();
    m_progress->setProgress(0);
    m_progress->highlight(SyncProgress::Connection);

    // Read before the connection, not by another thread during the login: with the connection to the
    // store that this thread keeps from its last run, it takes less than waking another thread would,
    // and nothing competes with the server for the processor meanwhile.
    Profile profile = readProfile();
    connectStep();
    if (!m_client->isConnected()) {
        // A connection that could not be made safe says why: the user (or the maker) has something
        // to mend.
        const QString problem = m_client->securityProblem();
        prompts.message(
            u"Не могу подключиться к серверу"_s + (problem.isEmpty() ? QString() : u"\n\r"_s + problem), Icon::Error);
        m_client->disconnect();
        return;
    }

    bool completed = false;
    ServerLock lock(m_client, m_progress, m_lockTiming);
    // A rebuild started ahead of a goodbye that failed is waited for, and counts for nothing.
    const auto rebuildOver = qScopeGuard([this] { m_closingRebuild = {}; });
    try {
        if (uploadProfile(prompts, profile)) {
            runSteps(options, prompts, lock);
            startClosingRebuild(prompts);
            // A lock still held goes with the goodbye.
            lock.releaseAndQuit();
            completed = true;
        }
    } catch (...) {
        releaseAfterFailure(lock);
        m_client->disconnect();
        throw;
    }
    m_client->disconnect();
    if (completed)
        closingSteps(prompts);
}

void SyncRun::connectStep()
{
    // The run after a failed attempt connects anew.
    if (m_connectionFailed)
        m_progress->replaceLog(u"Reinitialize"_s);
    try {
        m_client->connectToServer();
    } catch (const GrumbexError &) {
        // Not shown: what the client's events wrote about it stays in the log.
        m_connectionFailed = true;
        return;
    }
    m_connectionFailed = false;
    m_progress->replaceLog(u"Log start at "_s + dateTimeText(QDateTime::currentDateTime()));
    // The log begins anew here, and still tells how the connection is protected.
    if (const QString &encryption = m_client->encryptionSummary(); !encryption.isEmpty())
        m_progress->appendLog(encryption);
}

SyncRun::Profile SyncRun::readProfile() const
{
    Profile profile;
    profile.key = m_store.openKey(SettingsKeys::profile(), false);
    if (profile.key) {
        try {
            profile.sent = profile.key->read(Settings::Profile::sent);
        } catch (...) {
            profile.sentUnread = std::current_exception();
        }
    }
    return profile;
}

bool SyncRun::uploadProfile(const Prompts &prompts, Profile &profile)
{
    // The root listing, which the look at the server's shared files searches for the templates and
    // the bases, goes with the transfer type.
    m_client->setTransferTypeAndList();
    m_progress->setDone(SyncProgress::Connection);
    m_progress->fillGauge();
    m_progress->highlight(SyncProgress::MasksDownload);
    m_progress->setProgress(0);

    if (!profile.key) {
        prompts.message(u"Для начала нада ввести о себе информацию. Эта информация будет доступно только автору в "
                        u"целях определения потребителя."_s,
            Icon::Warning);
        return false;
    }
    // A profile without the mark has not been sent.
    if (profile.sentUnread)
        std::rethrow_exception(profile.sentUnread);
    if (!profile.sent) {
        const QString recordFile = local(u"Temp/GXusers.lst"_s);
        AtomicFile::write(recordFile, profileRecord(*profile.key, QDateTime::currentDateTime()));
        m_client->appendUpload(recordFile, u"GXusers.lst"_s);
        // Only a record that reached the server counts as sent.
        profile.key->write(Settings::Profile::sent, true);
        QFile::remove(recordFile);
    }
    return true;
}

void SyncRun::runSteps(const Options &options, const Prompts &prompts, ServerLock &lock)
{
    if (options.checkBases && exchangeBases(options, prompts, lock)) {
        if (!options.checkUpdate) {
            // Nothing else is asked of the server: the change of folder, the lock (when held) and the
            // goodbye go in one write, and the catalogue, if it is to be rebuilt, is rebuilt while
            // the server answers them.
            lock.changeFolderReleaseAndQuit(
                u".."_s, [this] { m_progress->advanceTo(SyncProgress::Closing); },
                [this, &prompts] { startClosingRebuild(prompts); });
            return;
        }
        m_client->changeDirectory(u".."_s);
        // The update is looked for without the lock.
        lock.release(ServerLock::folderName);
    } else {
        // Steps 1 to 8 keep no check mark.
        m_progress->fillGauge();
        m_progress->highlight(SyncProgress::UpdateCheck);
        m_progress->setProgress(0);
        // Sent also from the root folder when the bases were left alone.
        m_client->changeDirectory(u".."_s);
    }
    if (options.checkUpdate) {
        const SyncUpdate::Prompts updatePrompts {
            prompts.question,
            prompts.information,
            [&prompts](const QString &text) { prompts.message(text, Icon::Warning); },
            [this] { m_endRequested = true; },
        };
        SyncUpdate(m_client, m_progress, m_store, options.updateKey, m_folder).run(updatePrompts);
    }
    m_progress->advanceTo(SyncProgress::Closing);
}

bool SyncRun::exchangeBases(const Options &options, const Prompts &prompts, ServerLock &lock)
{
    // First a look at the listings, without the lock: a run that finds nothing to exchange (every
    // file of the same size on both sides) ends its steps 1 to 8 there. It neither waits for another
    // user's lock nor makes anyone wait for its own, and it spares the server the lock's two
    // commands. The look shows its steps only once it is known to be the exchange; the lines it
    // writes to the log go there then too.
    bool inBases = false;
    {
        QStringList lines;
        SyncProgress looking;
        looking.takeState(*m_progress);
        QObject::connect(&looking, &SyncProgress::logAppended, [&lines](const QString &line) { lines.append(line); });
        m_gauge = &looking;
        const auto shown = qScopeGuard([this] { m_gauge = m_progress; });
        SyncExchange look(m_client, &looking, m_folder, prompts.refreshCatalogue, SyncExchange::Mode::Look);
        try {
            m_newWords += look.run(options.askBases, prompts.chooseBases);
            m_progress->takeState(looking);
            for (const QString &line : std::as_const(lines))
                m_progress->appendLog(line);
            // Nothing is written here after the look: the catalogue it rebuilt is the one the closing
            // steps would rebuild, unless the update step writes files.
            m_catalogueCurrent = !options.checkUpdate && look.catalogueCurrent();
            return true;
        } catch (const SyncExchange::NeedsLock &) {
            inBases = look.enteredBases();
        }
    }

    // Something to exchange: the lock is taken in the root, and the root listed anew behind its first
    // try, so that the exchange searches a listing made with the shared files to this run alone (or,
    // when another user holds the lock, sees since when).
    if (inBases)
        m_client->changeDirectory(u".."_s);
    m_client->commandAndList("MKD", ServerLock::folderName, [&lock](const FtpReply &made) { lock.tried(made); });
    const bool madeAtOnce = lock.isHeld();
    if (!lock.acquire())
        return false;
    if (!madeAtOnce)
        m_client->list();
    SyncExchange exchange(m_client, m_progress, m_folder, prompts.refreshCatalogue);
    m_newWords += exchange.run(options.askBases, prompts.chooseBases);
    // Nothing is written here after the exchange: the catalogue it rebuilt after its last base written
    // here is the one the closing steps would rebuild, unless the update step writes files.
    m_catalogueCurrent = !options.checkUpdate && exchange.catalogueCurrent();
    return true;
}

void SyncRun::releaseAfterFailure(ServerLock &lock)
{
    if (!lock.isHeld())
        return;
    // Whatever ended the run, the lock goes with it, over a short connection of its own when the
    // run's is gone; another user would otherwise wait for it until it is old enough to be broken.
    const NetTimeOuts timeOuts = m_client->timeOuts();
    try {
        if (!m_client->isConnected()) {
            NetTimeOuts brief;
            brief.idle = std::chrono::seconds(3);
            brief.floorSpan = brief.idle;
            m_client->setTimeOuts(brief);
            m_client->connectToServer();
        }
        lock.releaseFromAnyFolder();
        m_client->disconnect();
    } catch (const GrumbexError &) {
        // Left for the next run to break.
    }
    m_client->setTimeOuts(timeOuts);
}

void SyncRun::startClosingRebuild(const Prompts &prompts)
{
    if (m_catalogueCurrent || m_closingRebuild.valid() || !prompts.refreshCatalogue
        || QFileInfo(local(u"BD/mask.txt"_s)).isFile())
        return;
    m_closingRebuild = AsideWork<BaseNamesRead>([refresh = prompts.refreshCatalogue] { return refresh({}); });
}

void SyncRun::closingSteps(const Prompts &prompts)
{
    m_progress->fillGauge();
    m_progress->setDone(SyncProgress::Closing);
    m_progress->highlight(SyncProgress::Connection);
    AsideWork<BaseNamesRead> rebuilt = std::exchange(m_closingRebuild, {});
    // The folder is looked at once the early rebuild is over: a file that came while it listed the
    // folder is seen here, not left in the catalogue.
    if (rebuilt.valid())
        rebuilt.wait();
    const QString stray = local(u"BD/mask.txt"_s);
    if (QFileInfo(stray).isFile()) {
        QFile::remove(stray);
        // The rebuild made before the file went listed it: the catalogue is rebuilt without it.
        rebuilt = {};
        m_catalogueCurrent = false;
    }
    if (rebuilt.valid())
        rebuilt.get();
    else if (prompts.refreshCatalogue && !m_catalogueCurrent)
        prompts.refreshCatalogue({});
    // The program is ending for its update: nobody is left to read the result.
    if (m_endRequested)
        return;
    const QString reminder = u"\n\rНе забудьте отключиться от интернета (если надо)"_s;
    if (m_newWords < 1)
        prompts.message(u"К сожалению новых слов небыло."_s + reminder, Icon::Information);
    else
        prompts.message(
            u"Было добавлено "_s + QString::number(m_newWords) + u" новых слов."_s + reminder, Icon::Information);
}

void SyncRun::cancel()
{
    // Neither step may fail the press: the run that waits ends with its own error.
    try {
        m_client->abort();
    } catch (const std::exception &) { }
    try {
        m_client->disconnect();
    } catch (const std::exception &) { }
}

void SyncRun::NMFTP1Status(const QString &status)
{
    m_progress->appendLog(status);
}

void SyncRun::NMFTP1Error(int errorNumber, const QString &message)
{
    m_progress->appendLog(u"Ошибка № "_s + QString::number(errorNumber) + u": "_s + message);
}

void SyncRun::NMFTP1Failure()
{
    m_progress->appendLog(u"Жуткая ошибка!"_s);
}

void SyncRun::NMFTP1UnSupportedFunction()
{
    m_progress->appendLog(u"Сервер этого не умеет!"_s);
}

void SyncRun::NMFTP1PacketRecvd()
{
    m_gauge->packetReceived(m_client->bytesTotal(), m_client->bytesReceived());
}

void SyncRun::NMFTP1PacketSent()
{
    m_gauge->packetSent(m_client->bytesTotal(), m_client->bytesSent());
}
