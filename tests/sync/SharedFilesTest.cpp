#include "FtpTestSupport.h"
#include "PeerProcess.h"
#include "QtPrinters.h"
#include "SyncUser.h"
#include "TimeOuts.h"
#include "platform/Cp1251.h"
#include "sync/ServerLock.h"
#include "words/LineFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <sys/stat.h>
#include <utime.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString user = u"grumbex"_s;
const QString password = u"pass-word"_s;

// The bytes of a literal, NUL bytes included.
template<qsizetype size>
QByteArray bytesOf(const char (&literal)[size])
{
    return QByteArray(literal, size - 1);
}

QStringList numbered(const QString &pattern, int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines.append(pattern.arg(i));
    return lines;
}

// The maker's server in a folder of the test, served by pyftpdlib, the scripted server or vsftpd.
class SharedFilesTest : public ::testing::Test
{
protected:
    QString root(const QString &name = {}) const { return m_server.root(name); }

    void serverLines(const QString &name, const QStringList &lines) const
    {
        QDir().mkpath(QFileInfo(root(name)).path());
        LineFile::save(root(name), lines);
    }

    QStringList serverLinesOf(const QString &name) const { return LineFile::load(root(name)); }

    void startPyftpdlib(const QStringList &options = {})
    {
        m_peer = std::make_unique<PeerProcess>(peerScript(u"ftp_server.py"_s),
            QStringList { root(), m_server.logPath(), u"--user"_s, user, u"--password"_s, password } + options);
        m_connection = { u"127.0.0.1"_s, m_peer->port(), user, password, {}, 0 };
    }

    void startScripted(const QString &mode)
    {
        m_peer = std::make_unique<PeerProcess>(
            peerScript(u"bad_ftp_server.py"_s), QStringList { mode, m_server.logPath() });
        m_connection = { u"127.0.0.1"_s, m_peer->port(), user, password, {}, 0 };
    }

    bool startVsftpd()
    {
        if (!QFileInfo(u"/usr/sbin/vsftpd"_s).isExecutable())
            return false;
        m_peer = std::make_unique<PeerProcess>(peerScript(u"vsftpd_server.py"_s), QStringList { root() });
        m_connection = { u"127.0.0.1"_s, m_peer->port(), u"anonymous"_s, u"grumbex@example.org"_s, {}, 0 };
        return true;
    }

    FtpTestFolder m_server;
    std::unique_ptr<PeerProcess> m_peer;
    FtpSettings m_connection;
};

// --- A download cut short

struct CutCase
{
    const char *name;
    const char *cut; // the file whose download is cut
};

void PrintTo(const CutCase &c, std::ostream *out)
{
    *out << c.name;
}

class CutDownload : public SharedFilesTest, public ::testing::WithParamInterface<CutCase>
{
};

// The server ends the data connection early and still says the transfer is complete: the run ends
// with an error, nothing of the cut copy is merged, installed or sent back, and the lock is gone.
TEST_P(CutDownload, IsAnErrorAndNothingOfItGoesOn)
{
    const CutCase &c = GetParam();
    serverLines(u"Mask.txt"_s, numbered(u"%1 шаблон мастера %2 %5"_s.arg(u"%1"_s, u"%1"_s), 40));
    serverLines(u"BD/common.txt"_s, QStringList { u"Общая"_s } + numbered(u"11слово%1"_s, 60));
    serverLines(u"BD/new.txt"_s, QStringList { u"Новая"_s } + numbered(u"12штука%1"_s, 60));
    const QByteArray serverMask = FtpTestFolder::read(root(u"Mask.txt"_s));
    const QByteArray serverCommon = FtpTestFolder::read(root(u"BD/common.txt"_s));
    const QString cut = QString::fromLatin1(c.cut);
    startPyftpdlib({ u"--cut"_s, QFileInfo(cut).fileName() + u':' + QString::number(QFileInfo(root(cut)).size() / 3) });

    SyncUser one(1);
    one.writeLines(u"BD/common.txt"_s, { u"Общая"_s, u"11своё"_s });
    const QByteArray localMask = one.readBytes(u"Mask.txt"_s);
    const QByteArray localCommon = one.readBytes(u"BD/common.txt"_s);
    ASSERT_TRUE(one.synchronise({ false, true, false }, m_connection));

    EXPECT_TRUE(one.error.startsWith(u"Data connection closed after "_s)) << one.error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(one.path(u"Temp/"_s + QFileInfo(cut).fileName())));
    if (cut == u"Mask.txt"_s) {
        EXPECT_EQ(one.readBytes(u"Mask.txt"_s), localMask);
        EXPECT_EQ(FtpTestFolder::read(root(u"Mask.txt"_s)), serverMask);
    }
    EXPECT_EQ(one.readBytes(u"BD/common.txt"_s), localCommon);
    EXPECT_EQ(FtpTestFolder::read(root(u"BD/common.txt"_s)), serverCommon);
    EXPECT_FALSE(QFileInfo::exists(one.path(u"BD/new.txt"_s)));
    EXPECT_FALSE(QFileInfo::exists(root(ServerLock::folderName)));
}

INSTANTIATE_TEST_SUITE_P(Files, CutDownload,
    ::testing::Values(CutCase { "templates", "Mask.txt" }, CutCase { "new_base", "BD/new.txt" },
        CutCase { "merged_base", "BD/common.txt" }),
    [](const auto &row) { return std::string(row.param.name); });

// --- Many users at once

enum class Server { Pyftpdlib, Vsftpd };

class ManyUsers : public SharedFilesTest, public ::testing::WithParamInterface<Server>
{
};

// Twenty users, each with a template line and a word of their own, synchronise at the same moment
// with a server of 5,000 templates: no run fails, the server then holds every user's line and word,
// and no file anywhere holds a line that nobody wrote (a torn one). After one more run of each, one
// after the other, every user holds every line. Then half of them run with a line more while the
// others, who bring nothing new, run at once with them.
TEST_P(ManyUsers, LoseNoLineAndTearNone)
{
    constexpr int userCount = 20;
    const QStringList makerLines = numbered(u"%1 шаблон мастера %2 %5"_s.arg(u"%1"_s, u"%1"_s), 5000);
    serverLines(u"Mask.txt"_s, makerLines);
    serverLines(u"BD/common.txt"_s, QStringList { u"Общая"_s } + numbered(u"11общее%1"_s, 100));
    if (GetParam() == Server::Vsftpd) {
        if (!startVsftpd())
            GTEST_SKIP() << "vsftpd is not installed (tools/install-deps.sh installs it)";
    } else {
        startPyftpdlib();
    }

    QSet<QString> written(makerLines.begin(), makerLines.end());
    QSet<QString> words { u"Общая"_s };
    for (const QString &word : numbered(u"11общее%1"_s, 100))
        words.insert(word);
    std::vector<std::unique_ptr<SyncUser>> users;
    for (int i = 0; i < userCount; ++i) {
        auto one = std::make_unique<SyncUser>(i);
        one->writeLines(u"BD/common.txt"_s, { u"Общая"_s, u"11моё%1"_s.arg(i) });
        written.insert(one->readLines(u"Mask.txt"_s).first());
        words.insert(u"11моё%1"_s.arg(i));
        ServerLock::Timing timing;
        timing.wait = std::chrono::minutes(2);
        timing.firstPause = std::chrono::milliseconds(20);
        timing.longestPause = std::chrono::milliseconds(500);
        one->job->setLockTiming(timing);
        users.push_back(std::move(one));
    }
    for (const auto &one : users)
        one->start({ false, true, false }, m_connection);
    for (const auto &one : users)
        ASSERT_TRUE(one->waitForEnd(240000));

    const auto checkWritten = [&](const QStringList &lines, const QSet<QString> &allowed, const std::string &where) {
        for (const QString &line : lines)
            EXPECT_TRUE(allowed.contains(line)) << where << " holds a line nobody wrote: " << line.toStdString();
    };
    for (int i = 0; i < userCount; ++i) {
        EXPECT_EQ(users[i]->error, QString()) << i;
        checkWritten(users[i]->readLines(u"Mask.txt"_s), written, "user " + std::to_string(i));
        checkWritten(users[i]->readLines(u"BD/common.txt"_s), words, "user " + std::to_string(i));
    }
    const QStringList serverMask = serverLinesOf(u"Mask.txt"_s);
    const QStringList serverCommon = serverLinesOf(u"BD/common.txt"_s);
    checkWritten(serverMask, written, "the server");
    checkWritten(serverCommon, words, "the server");
    EXPECT_EQ(QSet<QString>(serverMask.begin(), serverMask.end()), written);
    EXPECT_EQ(QSet<QString>(serverCommon.begin(), serverCommon.end()), words);
    EXPECT_FALSE(QFileInfo::exists(root(ServerLock::folderName)));

    for (const auto &one : users)
        ASSERT_TRUE(one->synchronise({ false, true, false }, m_connection));
    for (int i = 0; i < userCount; ++i) {
        EXPECT_EQ(users[i]->error, QString()) << i;
        const QStringList mask = users[i]->readLines(u"Mask.txt"_s);
        EXPECT_EQ(QSet<QString>(mask.begin(), mask.end()), written) << i;
        const QStringList common = users[i]->readLines(u"BD/common.txt"_s);
        EXPECT_EQ(QSet<QString>(common.begin(), common.end()), words) << i;
    }

    // Then every other user writes a line more and all run at once again: the others look at the
    // listings, without the lock, while these exchange; still no run fails, and no line is lost or
    // torn. (Each line is of a length of its own: template files of the same size count as the same.)
    for (int i = 0; i < userCount; i += 2) {
        const QString line
            = u"%1 ещё одна строка пользователя %2%3 %5"_s.arg(u"%1"_s, QString::number(i), QString(i + 1, u'!'));
        users[i]->writeLines(u"Mask.txt"_s, users[i]->readLines(u"Mask.txt"_s) << line);
        written.insert(line);
    }
    for (const auto &one : users)
        one->start({ false, true, false }, m_connection);
    for (const auto &one : users)
        ASSERT_TRUE(one->waitForEnd(240000));
    for (int i = 0; i < userCount; ++i) {
        EXPECT_EQ(users[i]->error, QString()) << i;
        checkWritten(users[i]->readLines(u"Mask.txt"_s), written, "user " + std::to_string(i));
    }
    const QStringList serverMaskAfter = serverLinesOf(u"Mask.txt"_s);
    checkWritten(serverMaskAfter, written, "the server");
    EXPECT_EQ(QSet<QString>(serverMaskAfter.begin(), serverMaskAfter.end()), written);
    EXPECT_FALSE(QFileInfo::exists(root(ServerLock::folderName)));
}

INSTANTIATE_TEST_SUITE_P(Servers, ManyUsers, ::testing::Values(Server::Pyftpdlib, Server::Vsftpd),
    [](const auto &row) { return row.param == Server::Vsftpd ? "vsftpd" : "pyftpdlib"; });

// --- A base the user leaves out

class LeftOutBase : public SharedFilesTest, public ::testing::WithParamInterface<bool>
{
};

// The server's copy of a base is bigger than the user's, who leaves it out of this run (cancels the
// selection, or unchecks the base): the smaller copy never goes up over it.
TEST_P(LeftOutBase, NeverShrinksTheServersCopy)
{
    const bool cancelled = GetParam();
    serverLines(u"BD/big.txt"_s, QStringList { u"Большая"_s } + numbered(u"11слово%1"_s, 51));
    const QByteArray serverBig = FtpTestFolder::read(root(u"BD/big.txt"_s));
    startPyftpdlib();
    SyncUser one(1);
    one.writeLines(u"BD/big.txt"_s, { u"Большая"_s, u"11моё"_s });
    one.prompts.chooseBases = [cancelled](QList<SyncExchange::BaseEntry> &entries) {
        for (SyncExchange::BaseEntry &entry : entries)
            entry.choice = SyncExchange::Choice::Unchecked;
        return !cancelled;
    };
    ASSERT_TRUE(one.synchronise({ false, true, true }, m_connection));
    EXPECT_EQ(one.error, QString());
    EXPECT_EQ(FtpTestFolder::read(root(u"BD/big.txt"_s)), serverBig);
    EXPECT_EQ(one.readLines(u"BD/big.txt"_s), (QStringList { u"Большая"_s, u"11моё"_s }));
    EXPECT_TRUE(one.logText().contains(u"Не отправлена база \"big.txt\""_s)) << one.logText().toStdString();
    // The user's own base, which the server lacks, still goes up.
    EXPECT_TRUE(QFileInfo::exists(root(u"BD/user1.txt"_s)));
}

INSTANTIATE_TEST_SUITE_P(Choices, LeftOutBase, ::testing::Values(true, false),
    [](const auto &row) { return row.param ? "cancelled" : "unchecked"; });

// --- Server copies with hidden lines

// A NUL byte in the server's templates or in one of its bases hides the lines after it from every
// reader: those copies are never replaced by what could be read of them, and the run goes on.
TEST_F(SharedFilesTest, ServerCopiesWithHiddenLinesAreNeverReplaced)
{
    // "%1 видно %5", then a NUL that hides "%1 скрыто %5"; the base "Скрытая" with "11видно", then "11скрыто".
    const QByteArray mask = bytesOf("%1 \xe2\xe8\xe4\xed\xee %5\r\n\0%1 \xf1\xea\xf0\xfb\xf2\xee %5\r\n");
    const QByteArray base = bytesOf("\xd1\xea\xf0\xfb\xf2\xe0\xff\r\n11\xe2\xe8\xe4\xed\xee\r\n\0"
                                    "11\xf1\xea\xf0\xfb\xf2\xee\r\n");
    FtpTestFolder::write(root(u"Mask.txt"_s), mask);
    QDir(root()).mkpath(u"BD"_s);
    FtpTestFolder::write(root(u"BD/hidden.txt"_s), base);
    const QByteArray serverMask = FtpTestFolder::read(root(u"Mask.txt"_s));
    startPyftpdlib();
    SyncUser one(1);
    one.writeLines(u"BD/hidden.txt"_s, { u"Скрытая"_s, u"11моё"_s, u"12ещё"_s, u"12и ещё"_s });
    ASSERT_TRUE(one.synchronise({ false, true, false }, m_connection));
    EXPECT_EQ(one.error, QString());
    EXPECT_EQ(FtpTestFolder::read(root(u"Mask.txt"_s)), serverMask);
    EXPECT_EQ(FtpTestFolder::read(root(u"BD/hidden.txt"_s)), base);
    EXPECT_TRUE(one.logText().contains(u"Маски на сервере не заменены"_s)) << one.logText().toStdString();
    EXPECT_TRUE(one.logText().contains(u"База \"hidden.txt\" на сервере не будет заменена"_s));
    // What could be read came here all the same.
    EXPECT_TRUE(one.readLines(u"Mask.txt"_s).contains(u"%1 видно %5"_s));
}

// --- The lock

// A run with something to exchange takes the lock and lists the root anew behind its first try: the
// listing that the exchange searches is made with the shared files to this run alone. The look
// before it listed the root once, with the transfer type.
TEST_F(SharedFilesTest, TheExchangeSearchesARootListedUnderTheLock)
{
    serverLines(u"Mask.txt"_s, { u"%1 шаблон мастера %5"_s });
    startPyftpdlib();
    SyncUser one(1);
    ASSERT_TRUE(one.synchronise({ false, true, false }, m_connection));
    EXPECT_EQ(one.error, QString());
    const QStringList commands = m_server.commands();
    const qsizetype locked = commands.indexOf(u"MKD GXsync.lock"_s);
    const qsizetype intoBases = commands.indexOf(u"CWD BD"_s);
    ASSERT_GE(locked, 0) << commands.join(u' ').toStdString();
    ASSERT_GT(intoBases, locked) << commands.join(u' ').toStdString();
    EXPECT_EQ(commands.mid(0, locked).count(u"LIST"_s), 1) << commands.join(u' ').toStdString();
    EXPECT_EQ(commands.mid(locked, intoBases - locked).count(u"LIST"_s), 1) << commands.join(u' ').toStdString();
    EXPECT_LT(commands.indexOf(u"LIST"_s, intoBases), commands.indexOf(u"RMD GXsync.lock"_s));
    EXPECT_TRUE(serverLinesOf(u"Mask.txt"_s).contains(one.readLines(u"Mask.txt"_s).first()));
}

// A run whose look finds nothing to exchange reads no shared file and writes none: it does not wait
// for another user's lock, which stays, and takes none of its own.
TEST_F(SharedFilesTest, ARunWithNothingToExchangeDoesNotWaitForAnotherUsersLock)
{
    startPyftpdlib();
    SyncUser one(1);
    ASSERT_TRUE(one.synchronise({ false, true, false }, m_connection));
    ASSERT_EQ(one.error, QString());
    QDir(root()).mkpath(ServerLock::folderName);
    ServerLock::Timing timing;
    timing.firstPause = std::chrono::minutes(1);
    one.job->setLockTiming(timing);
    const qsizetype before = m_server.commands().size();
    ASSERT_TRUE(one.synchronise({ false, true, false }, m_connection));
    EXPECT_EQ(one.error, QString());
    EXPECT_FALSE(one.logText().contains(u"На сервере идёт синхронизация"_s)) << one.logText().toStdString();
    EXPECT_EQ(m_server.commands().mid(before),
        (QStringList { u"USER grumbex"_s, u"PASS ***"_s, u"TYPE L 8"_s, u"SYST"_s, u"PORT"_s, u"LIST"_s, u"CWD BD"_s,
            u"PORT"_s, u"LIST"_s, u"CWD .."_s, u"QUIT"_s }));
    EXPECT_TRUE(QFileInfo::exists(root(ServerLock::folderName)));
    EXPECT_EQ(
        one.messages.value(0), u"К сожалению новых слов небыло.\n\rНе забудьте отключиться от интернета (если надо)"_s);
}

// A lock left by a run that never ended is broken, and the exchange takes place.
TEST_F(SharedFilesTest, AStaleLockIsBroken)
{
    serverLines(u"Mask.txt"_s, { u"%1 шаблон мастера %5"_s });
    QDir(root()).mkpath(ServerLock::folderName);
    const QByteArray lock = QFile::encodeName(root(ServerLock::folderName));
    const utimbuf anHourAgo { time(nullptr) - 3600, time(nullptr) - 3600 };
    ASSERT_EQ(::utime(lock.constData(), &anHourAgo), 0);
    startPyftpdlib();
    SyncUser one(1);
    ASSERT_TRUE(one.synchronise({ false, true, false }, m_connection));
    EXPECT_EQ(one.error, QString());
    EXPECT_TRUE(one.logText().contains(u"Снимаю его."_s)) << one.logText().toStdString();
    EXPECT_TRUE(serverLinesOf(u"Mask.txt"_s).contains(one.readLines(u"Mask.txt"_s).first()));
    EXPECT_FALSE(QFileInfo::exists(root(ServerLock::folderName)));
}

// Another user's lock that stays for the whole wait: the templates and bases are left for the next
// run, and the rest of the run (the profile) takes place; the other user's lock stays.
TEST_F(SharedFilesTest, ALockHeldForTheWholeWaitLeavesTheExchangeForNextTime)
{
    serverLines(u"Mask.txt"_s, { u"%1 шаблон мастера %5"_s });
    QDir(root()).mkpath(ServerLock::folderName);
    startPyftpdlib();
    SyncUser one(1);
    ServerLock::Timing timing;
    timing.wait = std::chrono::milliseconds(300);
    timing.firstPause = std::chrono::milliseconds(50);
    one.job->setLockTiming(timing);
    ASSERT_TRUE(one.synchronise({ false, true, false }, m_connection));
    EXPECT_EQ(one.error, QString());
    EXPECT_TRUE(one.logText().contains(u"Не дождался очереди на сервере"_s)) << one.logText().toStdString();
    EXPECT_EQ(serverLinesOf(u"Mask.txt"_s), QStringList { u"%1 шаблон мастера %5"_s });
    EXPECT_TRUE(QFileInfo::exists(root(ServerLock::folderName)));
    EXPECT_TRUE(FtpTestFolder::read(root(u"GXusers.lst"_s)).contains(Cp1251::encode(u"Пользователь 1"_s)));
    EXPECT_EQ(
        one.messages.value(0), u"К сожалению новых слов небыло.\n\rНе забудьте отключиться от интернета (если надо)"_s);
    // The root is listed at the first refusal only: the later tries are the folder's making alone.
    const QStringList commands = m_server.commands();
    const qsizetype first = commands.indexOf(u"MKD GXsync.lock"_s);
    const qsizetype last = commands.lastIndexOf(u"MKD GXsync.lock"_s);
    ASSERT_LT(first, last) << commands.join(u' ').toStdString();
    EXPECT_EQ(commands.mid(first, last - first).count(u"LIST"_s), 1) << commands.join(u' ').toStdString();
}

// "Отменить" while the run waits out a long pause for another user's lock: the run ends at once, and
// the other user's lock stays.
TEST_F(SharedFilesTest, ACancelEndsTheWaitForAnotherUsersLockAtOnce)
{
    QDir(root()).mkpath(ServerLock::folderName);
    startPyftpdlib();
    SyncUser one(1);
    ServerLock::Timing timing;
    timing.firstPause = std::chrono::minutes(1);
    timing.longestPause = std::chrono::minutes(1);
    one.job->setLockTiming(timing);
    bool waiting = false;
    QObject::connect(one.job.get(), &SyncJob::logAppended,
        [&](const QString &line) { waiting = waiting || line.startsWith(u"На сервере идёт синхронизация"_s); });
    one.start({ false, true, false }, m_connection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return waiting; }, 30000));
    QElapsedTimer clock;
    clock.start();
    one.job->cancel();
    ASSERT_TRUE(one.waitForEnd());
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_FALSE(one.error.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(root(ServerLock::folderName)));
}

// "Отменить" in the middle of the exchange: the lock goes with the run.
TEST_F(SharedFilesTest, ACancelledRunTakesItsLockAway)
{
    serverLines(u"Mask.txt"_s, numbered(u"%1 шаблон мастера %2 %5"_s.arg(u"%1"_s, u"%1"_s), 40000));
    startPyftpdlib({ u"--throttle"_s, QString::number(256 * 1024) });
    SyncUser one(1);
    bool downloading = false;
    QObject::connect(one.job.get(), &SyncJob::logAppended,
        [&](const QString &line) { downloading = downloading || line.startsWith(u"RETR Mask.txt"_s); });
    one.start({ false, true, false }, m_connection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return downloading; }, 30000));
    ASSERT_TRUE(QFileInfo::exists(root(ServerLock::folderName)));
    one.job->cancel();
    ASSERT_TRUE(one.waitForEnd());
    EXPECT_FALSE(one.error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(root(ServerLock::folderName)));
}

// --- Servers that rename differently

// A server that renames nothing over an existing file: the copy there goes first, then the rename.
TEST_F(SharedFilesTest, AServerThatKeepsExistingFilesFromARenameStillGetsTheNewCopy)
{
    startScripted(u"keep-existing"_s);
    SyncUser one(1);
    ASSERT_TRUE(one.synchronise({ false, true, false }, m_connection));
    EXPECT_EQ(one.error, QString());
    const QStringList commands = m_server.commands();
    const qsizetype refused = commands.indexOf(u"RNTO Mask.txt"_s);
    ASSERT_GE(refused, 0);
    EXPECT_EQ(commands.value(refused + 1), u"DELE Mask.txt"_s);
    EXPECT_EQ(commands.value(refused + 2), commands.value(refused - 1));
    EXPECT_EQ(commands.value(refused + 3), u"RNTO Mask.txt"_s);
    // What went up under the hidden name is the merged templates.
    const QString stored = commands.value(refused - 2);
    ASSERT_TRUE(stored.startsWith(u"STOR .Mask.txt.part-"_s)) << stored.toStdString();
    EXPECT_TRUE(FtpTestFolder::read(m_server.logPath() + u'.' + stored.mid(5))
                    .contains(Cp1251::encode(one.readLines(u"Mask.txt"_s).first())));
}

// A server that refuses the rename: the run ends with its answer, and the hidden copy goes.
TEST_F(SharedFilesTest, ARefusedRenameEndsTheRunAndTakesTheCopyAway)
{
    startScripted(u"no-rename"_s);
    SyncUser one(1);
    ASSERT_TRUE(one.synchronise({ false, true, false }, m_connection));
    EXPECT_EQ(one.error, u"553 Renaming is not allowed here."_s);
    const QStringList commands = m_server.commands();
    const QStringList stored = commands.filter(u"STOR .Mask.txt.part-"_s);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(commands.contains(u"DELE "_s + stored[0].mid(5))) << commands.join(u' ').toStdString();
    EXPECT_TRUE(one.logText().contains(u"553 Renaming is not allowed here."_s));
}

// The way back to the root goes with the lock's removal and the goodbye: refused, it leaves the lock
// named from the wrong folder, and the run ends with the refusal and takes its lock away anew.
TEST_F(SharedFilesTest, ARefusedWayBackEndsTheRunAndStillTakesTheLockAway)
{
    startScripted(u"parent-refused"_s);
    SyncUser one(1);
    ASSERT_TRUE(one.synchronise({ false, true, false }, m_connection));
    EXPECT_EQ(one.error, u"550 No way up from here."_s);
    EXPECT_EQ(one.messages, QStringList());
    const QStringList commands = m_server.commands();
    const qsizetype back = commands.indexOf(u"CWD .."_s);
    ASSERT_GE(back, 0);
    EXPECT_EQ(commands.mid(back),
        (QStringList { u"CWD .."_s, u"RMD GXsync.lock"_s, u"QUIT"_s, u"USER grumbex"_s, u"PASS ***"_s,
            u"RMD GXsync.lock"_s, u"QUIT"_s }));
}

} // namespace
