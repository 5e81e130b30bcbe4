#include "FtpTestSupport.h"
#include "PeerProcess.h"
#include "QtPrinters.h"
#include "SyncUser.h"
#include "TestCertificates.h"
#include "TimeOuts.h"
#include "words/LineFile.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString user = u"grumbex"_s;
const QString password = u"s3cret-word"_s;

const QString pinnedEncryption = u"Шифрование: TLS 1.3, сертификат совпал с закреплённым"_s;

enum class Server { Pyftpdlib, Vsftpd };

// The maker's server with explicit FTPS (or without it), and a user who synchronises with it.
class SyncTls : public ::testing::Test
{
protected:
    QString root(const QString &name = {}) const { return m_server.root(name); }

    void serverLines(const QString &name, const QStringList &lines) const
    {
        QDir().mkpath(QFileInfo(root(name)).path());
        LineFile::save(root(name), lines);
    }

    // pyftpdlib: with TLS it refuses the login and the transfers in clear.
    void startPyftpdlib(bool tls)
    {
        QStringList arguments { root(), m_server.logPath(), u"--user"_s, user, u"--password"_s, password };
        if (tls)
            arguments << u"--cert"_s << certificates().certificatePath(u"self"_s) << u"--key"_s
                      << certificates().keyPath(u"self"_s);
        m_peer = std::make_unique<PeerProcess>(peerScript(u"ftp_server.py"_s), arguments);
        m_connection = { u"127.0.0.1"_s, m_peer->port(), user, password, {}, 0 };
    }

    // vsftpd with TLS demanded for the login and the data, and the session resumed on data connections.
    bool startVsftpd()
    {
        if (!QFileInfo(u"/usr/sbin/vsftpd"_s).isExecutable())
            return false;
        m_peer = std::make_unique<PeerProcess>(peerScript(u"vsftpd_server.py"_s),
            QStringList { root(), u"--cert"_s, certificates().certificatePath(u"self"_s), u"--key"_s,
                certificates().keyPath(u"self"_s) });
        m_connection = { u"127.0.0.1"_s, m_peer->port(), u"anonymous"_s, u"grumbex@example.org"_s, {}, 0 };
        return true;
    }

    void encrypted(FtpTls tls)
    {
        m_connection.tls = tls;
        m_connection.tlsPin = certificates().pinText(u"self"_s);
    }

    static const TestCertificates &certificates() { return TestCertificates::get(); }

    FtpTestFolder m_server;
    std::unique_ptr<PeerProcess> m_peer;
    FtpSettings m_connection;
};

class SyncTlsServer : public SyncTls, public ::testing::WithParamInterface<Server>
{
};

// A whole synchronisation through FTPS with the maker's self-signed certificate pinned: the profile,
// the templates and the bases go both ways, and the log says how the connection was protected.
TEST_P(SyncTlsServer, ExchangesEverythingEncrypted)
{
    serverLines(u"Mask.txt"_s, { u"%1 шаблон мастера %5"_s });
    serverLines(u"BD/common.txt"_s, { u"Общая"_s, u"11общее"_s, u"12общая"_s });
    FtpTestFolder::write(root(u"GXusers.lst"_s), {});
    if (GetParam() == Server::Vsftpd) {
        if (!startVsftpd())
            GTEST_SKIP() << "vsftpd is not installed (tools/install-deps.sh installs it)";
    } else {
        startPyftpdlib(true);
    }
    encrypted(FtpTls::Required);

    SyncUser one(1);
    const QString ownTemplate = one.readLines(u"Mask.txt"_s).first();
    one.job->setTimeOuts(timeOutsOf(std::chrono::seconds(20)));
    ASSERT_TRUE(one.synchronise({ false, true, false }, m_connection));

    ASSERT_EQ(one.error, QString()) << one.logText().toStdString();
    EXPECT_EQ(one.messages,
        QStringList { u"Было добавлено 1 новых слов.\n\rНе забудьте отключиться от интернета (если надо)"_s });
    EXPECT_EQ(one.log.value(1), pinnedEncryption) << one.logText().toStdString();
    EXPECT_TRUE(one.readLines(u"Mask.txt"_s).contains(u"%1 шаблон мастера %5"_s));
    EXPECT_EQ(one.readLines(u"BD/common.txt"_s), (QStringList { u"Общая"_s, u"11общее"_s, u"12общая"_s }));
    EXPECT_TRUE(LineFile::load(root(u"Mask.txt"_s)).contains(ownTemplate));
    EXPECT_EQ(LineFile::load(root(u"BD/user1.txt"_s)), (QStringList { u"Своя 1"_s, u"11слово1"_s }));
    EXPECT_TRUE(LineFile::load(root(u"GXusers.lst"_s)).contains(u"Пользователь 1"_s));
}

INSTANTIATE_TEST_SUITE_P(Servers, SyncTlsServer, ::testing::Values(Server::Pyftpdlib, Server::Vsftpd),
    [](const auto &row) { return row.param == Server::Vsftpd ? "vsftpd" : "pyftpdlib"; });

// Encryption required, and a server that offers none: the run ends at the connection, names the
// reason, and the server never sees the user name or the password.
TEST_F(SyncTls, RequiredAgainstAPlainServerEndsBeforeTheLogin)
{
    startPyftpdlib(false);
    encrypted(FtpTls::Required);

    SyncUser one(1);
    ASSERT_TRUE(one.synchronise({ false, true, false }, m_connection));

    EXPECT_EQ(one.messages,
        QStringList { u"Не могу подключиться к серверу\n\rFTP-сервер не принимает шифрование (AUTH TLS), а без него "
                      u"пароль не отправляется"_s });
    EXPECT_EQ(one.error, QString());
    EXPECT_EQ(m_server.commands(), QStringList { u"AUTH TLS"_s });
    EXPECT_FALSE(one.logText().contains(u"PASS"_s));
    EXPECT_FALSE(QFileInfo::exists(root(u"GXusers.lst"_s)));
}

// "When offered" with a server that knows no TLS: the run goes as it always did, and the log says
// that the connection was not encrypted.
TEST_F(SyncTls, WhenOfferedSynchronisesInClearWithAPlainServer)
{
    serverLines(u"Mask.txt"_s, { u"%1 шаблон мастера %5"_s });
    startPyftpdlib(false);
    encrypted(FtpTls::WhenOffered);

    SyncUser one(1);
    ASSERT_TRUE(one.synchronise({ false, true, false }, m_connection));

    EXPECT_EQ(one.error, QString());
    EXPECT_EQ(one.messages,
        QStringList { u"Было добавлено 1 новых слов.\n\rНе забудьте отключиться от интернета (если надо)"_s });
    EXPECT_EQ(one.log.value(1), u"Сервер не принимает шифрование (AUTH TLS): соединение не шифруется"_s);
    EXPECT_EQ(m_server.commands().mid(0, 3), (QStringList { u"AUTH TLS"_s, u"USER grumbex"_s, u"PASS ***"_s }));
}

} // namespace
