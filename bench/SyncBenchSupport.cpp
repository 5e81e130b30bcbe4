#include "SyncBenchSupport.h"

#include "platform/Cp1251.h"
#include "platform/ProgramFolder.h"
#include "platform/SettingsKeys.h"
#include "sync/SyncJob.h"
#include "words/BaseCatalogue.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString user = u"bench"_s;

// Milliseconds of the system's monotonic clock.
qint64 monotonicMilliseconds()
{
    QElapsedTimer now;
    now.start();
    return now.msecsSinceReference();
}

const QString password = u"bench-word"_s;

} // namespace

namespace SyncBenchData {

QString baseName(int number)
{
    return u"%1.txt"_s.arg(number);
}

QByteArray base(int number, const QByteArray &extraLine)
{
    const char *const codes[] = { "11", "12", "21", "22", "3" };
    QByteArray bytes = Cp1251::encode(u"Общая %1\r\n"_s.arg(number));
    const QByteArray stem = Cp1251::encode(u"сл"_s);
    bytes.reserve(wordsPerBase * 13);
    for (int word = 0; word < wordsPerBase; ++word) {
        bytes += codes[word % 5];
        bytes += stem;
        bytes += QByteArray::number(number * wordsPerBase + word);
        bytes += "\r\n";
    }
    if (!extraLine.isEmpty())
        bytes += extraLine + "\r\n";
    return bytes;
}

QByteArray templates()
{
    QString text;
    for (int line = 0; line < templateLines; ++line)
        text += u"%0, ты %7 %6 %5 номер %1.\r\n"_s.arg(line);
    return Cp1251::encode(text);
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

void empty(const QString &folder)
{
    QDir(folder).removeRecursively();
    if (!QDir().mkpath(folder))
        qFatal("cannot make %s", qPrintable(folder));
}

} // namespace SyncBenchData

BenchFtpServer::BenchFtpServer(const QString &root)
    : m_root(root)
{
    m_process = std::make_unique<PeerProcess>(peerScript(u"ftp_server.py"_s),
        QStringList { root, root + u"/../commands.log"_s, u"--user"_s, user, u"--password"_s, password });
}

FtpSettings BenchFtpServer::connection() const
{
    return connectionAt(m_process->port());
}

FtpSettings BenchFtpServer::connectionAt(int port)
{
    FtpSettings settings;
    settings.host = u"127.0.0.1"_s;
    settings.port = port;
    settings.userId = user;
    settings.password = password;
    return settings;
}

QString BenchFtpServer::url(const QString &path) const
{
    return u"ftp://127.0.0.1:%1/%2"_s.arg(m_process->port()).arg(path);
}

QString BenchFtpServer::account() const
{
    return user + u':' + password;
}

BenchUser::BenchUser(const QString &programFolder)
    : m_folder(programFolder.endsWith(u'/') ? programFolder : programFolder + u'/')
    , m_store(m_folder + u"settings.sqlite"_s)
    , m_catalogue(std::make_unique<BaseCatalogue>())
{
    std::optional<SettingsKey> profile = m_store.openKey(SettingsKeys::profile(), true);
    profile->writeString(u"UserName"_s, u"Пользователь"_s);
    profile->writeBool(u"Sended"_s, true);
    m_job = std::make_unique<SyncJob>(m_store, m_folder);
}

BenchUser::~BenchUser() = default;

void BenchUser::startWindow()
{
    ProgramFolder::setOverride(m_folder);
    m_catalogue->UpdateListBD();
}

double BenchUser::synchronise(const FtpSettings &connection)
{
    // The catalogue is the window's, of the program folder of this process.
    ProgramFolder::setOverride(m_folder);
    SyncRun::Prompts prompts;
    prompts.message = [this](const QString &text, SyncRun::Icon) { m_message = text; };
    prompts.question = [](const QString &, const QString &) { return false; };
    prompts.information = [](const QString &, const QString &) {};
    prompts.chooseBases = [](QList<SyncExchange::BaseEntry> &) { return true; };
    prompts.refreshCatalogue = [this](const BaseFiles::Examined &examined) {
        m_catalogue->UpdateListBD(examined);
        return m_catalogue->lastReading();
    };

    QString error;
    QEventLoop loop;
    QObject::connect(m_job.get(), &SyncJob::finished, &loop, [&](const QString &failure) {
        error = failure;
        loop.quit();
    });
    m_message.clear();
    m_lockTaken = m_lockReleased = -1;
    m_gaveUpWaiting = false;
    // The lock's moments as the run's log tells them: the folder made, the folder removed.
    QObject::connect(m_job.get(), &SyncJob::logAppended, &loop, [this](const QString &line) {
        if (line.startsWith(u"257 "_s) && line.contains(u"GXsync.lock"_s))
            m_lockTaken = monotonicMilliseconds();
        else if (m_lockTaken >= 0 && m_lockReleased < 0 && line.startsWith(u"250 Directory removed"_s))
            m_lockReleased = monotonicMilliseconds();
        else if (line.startsWith(u"Не дождался очереди"_s))
            m_gaveUpWaiting = true;
    });
    QElapsedTimer clock;
    clock.start();
    m_job->start({ false, true, false }, connection, prompts);
    loop.exec();
    const double milliseconds = double(clock.nsecsElapsed()) / 1e6;
    QObject::disconnect(m_job.get(), nullptr, &loop, nullptr);
    if (!error.isEmpty() || !m_message.endsWith(u"Не забудьте отключиться от интернета (если надо)"_s))
        qFatal(
            "the synchronisation of %s failed: %s %s", qPrintable(m_folder), qPrintable(error), qPrintable(m_message));
    return milliseconds;
}

int BenchUser::newWords() const
{
    return m_job->newWords();
}

double curlSession(const BenchFtpServer &server, const QList<QStringList> &operations)
{
    // PORT as the program's client sends it, not EPRT; each operation prints its own time.
    const QStringList common { u"-s"_s, u"-S"_s, u"--disable-eprt"_s, u"-P"_s, u"-"_s, u"-u"_s, server.account(),
        u"-w"_s, u"%{time_total}\\n"_s };
    QStringList arguments;
    for (const QStringList &operation : operations) {
        if (!arguments.isEmpty())
            arguments << u"--next"_s;
        arguments << common << operation;
    }
    QProcess curl;
    curl.start(u"curl"_s, arguments);
    if (!curl.waitForFinished(-1) || curl.exitStatus() != QProcess::NormalExit || curl.exitCode() != 0)
        qFatal("curl failed: %s", curl.readAllStandardError().constData());
    const QList<QByteArray> times = curl.readAllStandardOutput().trimmed().split('\n');
    if (times.size() != operations.size())
        qFatal("curl gave %lld times for %lld operations", qint64(times.size()), qint64(operations.size()));
    double seconds = 0;
    for (const QByteArray &time : times) {
        bool ok = false;
        seconds += time.toDouble(&ok);
        if (!ok)
            qFatal("curl gave no time: %s", time.constData());
    }
    return seconds * 1e3;
}

double syncFiles(const QStringList &paths)
{
    QElapsedTimer clock;
    clock.start();
    for (const QString &path : paths) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0)
            qFatal("cannot sync %s", qPrintable(path));
        ::close(fd);
    }
    return double(clock.nsecsElapsed()) / 1e6;
}
