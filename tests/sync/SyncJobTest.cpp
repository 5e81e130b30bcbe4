/*
 * Runs SyncJob against an FTP server process on the local machine: many jobs at once, one job
 * watched from the window's side, and one destroyed in mid-transfer. A test fills the server's
 * folder, starts the server, and passes the connection settings, with the port the server reports,
 * to the jobs. Results come back through signals and prompts, so the tests wait with
 * QTest::qWaitFor, which keeps this thread's event loop turning. They then compare the files, the
 * settings and the server's users list.
 */
#include "sync/SyncJob.h"
#include "FtpTestSupport.h"
#include "PeerProcess.h"
#include "QtPrinters.h"
#include "SyncUser.h"
#include "TimeOuts.h"
#include "platform/Cp1251.h"
#include "platform/SettingsKeys.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString user = u"grumbex"_s;
const QString password = u"pass-word"_s;
const QByteArray recordSeparator = "--==#{[1234567890987654321]}#==--";

class SyncJobTest : public ::testing::Test
{
protected:
    // Call it before m_connection is used: the port is known only once the server process exists.
    void startServer()
    {
        m_server = std::make_unique<PeerProcess>(peerScript(u"ftp_server.py"_s),
            QStringList {
                m_serverFolder.root(), m_serverFolder.logPath(), u"--user"_s, user, u"--password"_s, password });
        m_connection.host = u"127.0.0.1"_s;
        m_connection.port = m_server->port();
        m_connection.userId = user;
        m_connection.password = password;
    }

    // Declared before m_server and so destroyed after it: the server process object goes before
    // the folder it serves.
    FtpTestFolder m_serverFolder;
    std::unique_ptr<PeerProcess> m_server;
    FtpSettings m_connection;
};

// Many users synchronise with the one server at the same moment; every run goes through.
TEST_F(SyncJobTest, TwentyUsersAtOnce)
{
    QStringList maker;
    // The loop number keeps the 500 template lines distinct.
    for (int i = 0; i < 500; ++i)
        maker.append(u"%1 шаблон мастера %2 %5"_s.arg(u"%1"_s).arg(i));
    FtpTestFolder::write(m_serverFolder.root(u"Mask.txt"_s), Cp1251::encode(maker.join(u"\r\n"_s) + u"\r\n"_s));
    QDir(m_serverFolder.root()).mkpath(u"BD"_s);
    FtpTestFolder::write(m_serverFolder.root(u"BD/1.txt"_s), Cp1251::encode(u"Общая\r\n11кот\r\n12кошка\r\n"_s));
    startServer();

    constexpr int userCount = 20;
    // Held by pointer, so a SyncUser keeps its address while the vector grows.
    std::vector<std::unique_ptr<SyncUser>> users;
    for (int i = 0; i < userCount; ++i)
        users.push_back(std::make_unique<SyncUser>(i));
    for (const auto &one : users) {
        one->job->setTimeOuts(timeOutsOf(std::chrono::seconds(30)));
        one->start({ false, true, false }, m_connection);
    }
    // The two minutes are for all the users together, not for each.
    const bool allFinished = QTest::qWaitFor(
        [&] { return std::all_of(users.begin(), users.end(), [](const auto &one) { return one->finished; }); }, 120000);
    ASSERT_TRUE(allFinished);

    for (int i = 0; i < userCount; ++i) {
        const SyncUser &one = *users[i];
        EXPECT_EQ(one.error, QString()) << i;
        // The run reached its closing steps, which tell how many new words came.
        ASSERT_EQ(one.messages.size(), 1) << i;
        EXPECT_TRUE(one.messages[0].endsWith(u"Не забудьте отключиться от интернета (если надо)"_s))
            << one.messages[0].toStdString();
        EXPECT_TRUE(one.store.openKey(SettingsKeys::profile(), false)->readBool(u"Sended"_s)) << i;
        // The maker's base came to every user.
        EXPECT_TRUE(QFileInfo::exists(one.folder.filePath(u"BD/1.txt"_s))) << i;
    }
    const QByteArray usersList = FtpTestFolder::read(m_serverFolder.root(u"GXusers.lst"_s));
    // An exact count shows that simultaneous appends neither lost a record nor doubled one.
    EXPECT_EQ(usersList.count(recordSeparator), userCount);
    // The line breaks around the name matter: without them user 1 would also be found in the line
    // of user 12.
    for (int i = 0; i < userCount; ++i)
        EXPECT_TRUE(usersList.contains(Cp1251::encode(u"\r\nПользователь %1\r\n"_s.arg(i)))) << i;
}

// The window's side of a run: the steps, the gauge and the log come to the window's thread, and a
// question waits there for its answer.
TEST_F(SyncJobTest, TheWindowFollowsTheRun)
{
    startServer();
    SyncUser one(1);
    SyncProgress::Marks lastMarks {};
    // Starts outside the expected result, so the check for 0 below cannot pass unless stepsChanged
    // came.
    int lastHighlighted = -1;
    qint64 lastMaximum = 0;
    qint64 lastProgress = 0;
    QStringList log;
    // These lambdas have no receiver object, so they run in whichever thread emits the signal.
    // They write plain locals without a lock, which relies on the job emitting in this thread.
    QObject::connect(one.job.get(), &SyncJob::stepsChanged, [&](const SyncProgress::Marks &done, int highlighted) {
        lastMarks = done;
        lastHighlighted = highlighted;
    });
    QObject::connect(one.job.get(), &SyncJob::gaugeChanged, [&](qint64 maximum, qint64 progress) {
        lastMaximum = maximum;
        lastProgress = progress;
    });
    // A replacement drops what was gathered before; later lines are appended after it.
    QObject::connect(one.job.get(), &SyncJob::logReplaced, [&](const QString &text) { log = QStringList { text }; });
    QObject::connect(one.job.get(), &SyncJob::logAppended, [&](const QString &line) { log.append(line); });
    const Qt::HANDLE windowThread = QThread::currentThreadId();
    QList<Qt::HANDLE> askedIn;
    QStringList logAtMessage;
    // Set before the start, which is given these prompts. It keeps a copy of the log as it stood
    // when the message came, to be compared with the final log.
    one.prompts.message = [&](const QString &text, SyncRun::Icon) {
        askedIn.append(QThread::currentThreadId());
        one.messages.append(text);
        logAtMessage = log;
    };

    one.job->start({ false, true, false }, m_connection, one.prompts);
    EXPECT_TRUE(one.job->isRunning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return one.finished; }, 60000));
    EXPECT_FALSE(one.job->isRunning());
    EXPECT_EQ(one.error, QString());
    // One entry, equal to this thread, proves both that a single message came and where it was
    // handled.
    EXPECT_EQ(askedIn, QList<Qt::HANDLE> { windowThread });
    for (int step = 0; step < SyncProgress::stepCount; ++step)
        EXPECT_TRUE(lastMarks.at(size_t(step))) << step;
    EXPECT_EQ(lastHighlighted, 0);
    EXPECT_EQ(lastProgress, lastMaximum);
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.first().startsWith(u"Log start at "_s));
    EXPECT_FALSE(log.join(u'\n').contains(password));
    // Every line the run wrote was shown before its result, the last of them the goodbye's answer.
    EXPECT_EQ(logAtMessage, log);
    EXPECT_TRUE(log.last().startsWith(u"221"_s) || log.last() == u"Disconnected"_s) << log.last().toStdString();
}

// A job destroyed in the middle of a transfer (its window closed) ends at once: the thread is gone
// when the destructor returns, and nothing half-downloaded is left.
TEST_F(SyncJobTest, DestroyedDuringATransfer)
{
    // 4 MiB is sixteen times the throttle figure of 256 KiB given below, which keeps the download
    // going when the job is destroyed.
    FtpTestFolder::write(m_serverFolder.root(u"Mask.txt"_s), QByteArray(4 * 1024 * 1024, 'x'));
    m_server = std::make_unique<PeerProcess>(peerScript(u"ftp_server.py"_s),
        QStringList { m_serverFolder.root(), m_serverFolder.logPath(), u"--user"_s, user, u"--password"_s, password,
            u"--throttle"_s, QString::number(256 * 1024) });
    m_connection = { u"127.0.0.1"_s, m_server->port(), user, password, {}, 0 };
    auto one = std::make_unique<SyncUser>(1);
    const QString folder = one->folder.path();
    // Read before the run, as the reference for the unchanged template file.
    const QByteArray mask = FtpTestFolder::read(folder + u"/Mask.txt"_s);
    bool downloading = false;
    // Once set, the flag stays set, whatever lines follow.
    QObject::connect(one->job.get(), &SyncJob::logAppended,
        [&](const QString &line) { downloading = downloading || line.startsWith(u"RETR Mask.txt"_s); });
    one->job->start({ false, true, false }, m_connection, one->prompts);
    ASSERT_TRUE(QTest::qWaitFor([&] { return downloading; }, 30000));
    // The log line tells only of the command; this pause gives the data time to start flowing.
    QTest::qWait(300);

    QElapsedTimer clock;
    clock.start();
    // Only the job goes. The SyncUser stays, since its folder is still examined below.
    one->job.reset();
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(FtpTestFolder::read(folder + u"/Mask.txt"_s), mask);
    // Hidden files are asked for explicitly, as QDir leaves them out otherwise. A Temp folder that
    // was never made gives an empty list too.
    const QStringList temp = QDir(folder + u"/Temp"_s).entryList(QDir::Files | QDir::Hidden);
    EXPECT_TRUE(temp.isEmpty()) << temp.join(u' ').toStdString();
    EXPECT_FALSE(one->finished);
}

} // namespace
