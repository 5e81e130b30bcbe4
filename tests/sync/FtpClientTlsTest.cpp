#include "FtpTestSupport.h"
#include "PeerProcess.h"
#include "QtPrinters.h"
#include "TestCertificates.h"
#include "TimeOuts.h"
#include "sync/FtpClient.h"

#include <QDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString user = u"grumbex"_s;
const QString password = u"s3cret-word"_s;

// The client against pyftpdlib speaking explicit FTPS (or plain FTP), with the test's certificates.
class FtpClientTls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_client.setTimeOuts(timeOutsOf(std::chrono::seconds(20)));
        m_client.setUserId(user);
        m_client.setPassword(password);
    }

    // certificate: the one the server presents; empty: a server without TLS.
    void startServer(const QString &certificate, const QStringList &options = {})
    {
        QStringList arguments { m_folder.root(), m_folder.logPath(), u"--user"_s, user, u"--password"_s, password };
        if (!certificate.isEmpty()) {
            const TestCertificates &certificates = TestCertificates::get();
            arguments << u"--cert"_s << certificates.certificatePath(certificate) << u"--key"_s
                      << certificates.keyPath(certificate);
        }
        m_server = std::make_unique<PeerProcess>(peerScript(u"ftp_server.py"_s), arguments + options);
    }

    // The connection to the test server with that encryption; a pin by certificate name, and whether
    // the test authority is trusted.
    void configure(FtpTls tls, const QString &pinOf, bool trustTestAuthority)
    {
        FtpSettings settings;
        settings.host = u"127.0.0.1"_s;
        settings.port = m_server->port();
        settings.userId = user;
        settings.password = password;
        settings.tls = tls;
        if (!pinOf.isEmpty())
            settings.tlsPin = TestCertificates::get().pinText(pinOf);
        if (trustTestAuthority)
            settings.tlsAuthorities = { TestCertificates::get().certificate(u"ca"_s) };
        m_client.setSettings(settings);
    }

    QStringList loginCommands() const
    {
        QStringList login;
        for (const QString &command : m_folder.commands()) {
            if (command.startsWith(u"USER"_s) || command.startsWith(u"PASS"_s))
                login.append(command);
        }
        return login;
    }

    FtpTestFolder m_folder;
    FtpClient m_client;
    FtpEvents m_events { m_client };
    std::unique_ptr<PeerProcess> m_server;
};

struct SessionCase
{
    const char *name;
    QString certificate; // the server's
    FtpTls tls;
    QString pinOf; // the certificate pinned, if any
    bool trustTestAuthority;
    QString encryption; // what the log says of it
};

void PrintTo(const SessionCase &c, std::ostream *out)
{
    *out << c.name;
}

class FtpClientTlsSession : public FtpClientTls, public ::testing::WithParamInterface<SessionCase>
{
};

// The server refuses the login and every transfer in clear, so a session that works went encrypted
// throughout: AUTH TLS, PBSZ and PROT come before the login, and each data connection (a listing, a
// download, an upload in blocks, an append) resumes the control connection's TLS session.
TEST_P(FtpClientTlsSession, EncryptsTheLoginAndEveryTransfer)
{
    const SessionCase &c = GetParam();
    const QByteArray mask = patternBytes(70000);
    const QByteArray big = patternBytes(3 * 1024 * 1024 + 17);
    QDir().mkpath(m_folder.root(u"BD"_s));
    FtpTestFolder::write(m_folder.root(u"Mask.txt"_s), mask);
    FtpTestFolder::write(m_folder.root(u"GXusers.lst"_s), "first\r\n");
    FtpTestFolder::write(m_folder.local(u"big.bin"_s), big);
    FtpTestFolder::write(m_folder.local(u"record.lst"_s), "second\r\n");
    startServer(c.certificate);
    configure(c.tls, c.pinOf, c.trustTestAuthority);
    m_client.setBlockSize(64 * 1024);

    m_client.connectToServer();
    ASSERT_TRUE(m_client.isConnected());
    EXPECT_EQ(m_client.encryptionSummary(), c.encryption);
    EXPECT_TRUE(m_events.log.contains(c.encryption));
    m_client.setTransferType();
    const FtpListing &root = m_client.list();
    EXPECT_EQ(root.count(), 3);
    m_client.download(u"Mask.txt"_s, m_folder.local(u"Mask.txt"_s), mask.size());
    EXPECT_EQ(FtpTestFolder::read(m_folder.local(u"Mask.txt"_s)), mask);
    m_client.upload(m_folder.local(u"big.bin"_s), u"BD/big.bin"_s);
    EXPECT_EQ(FtpTestFolder::read(m_folder.root(u"BD/big.bin"_s)).size(), big.size());
    EXPECT_EQ(FtpTestFolder::read(m_folder.root(u"BD/big.bin"_s)), big);
    m_client.appendUpload(m_folder.local(u"record.lst"_s), u"GXusers.lst"_s);
    EXPECT_EQ(FtpTestFolder::read(m_folder.root(u"GXusers.lst"_s)), "first\r\nsecond\r\n");
    m_client.disconnect();

    const QStringList commands = m_folder.commands();
    ASSERT_GE(commands.size(), 5);
    EXPECT_EQ(commands.mid(0, 5),
        (QStringList { u"AUTH TLS"_s, u"PBSZ 0"_s, u"PROT P"_s, u"USER grumbex"_s, u"PASS ***"_s }));
    for (const QString &event : std::as_const(m_events.log))
        EXPECT_FALSE(event.contains(password)) << event.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Certificates, FtpClientTlsSession,
    ::testing::Values(SessionCase { "pinned_self_signed", u"self"_s, FtpTls::Required, u"self"_s, false,
                          u"Шифрование: TLS 1.3, сертификат совпал с закреплённым"_s },
        SessionCase { "trusted_authority", u"server"_s, FtpTls::Required, {}, true,
            u"Шифрование: TLS 1.3, сертификат проверен"_s },
        SessionCase { "when_offered", u"server"_s, FtpTls::WhenOffered, {}, true,
            u"Шифрование: TLS 1.3, сертификат проверен"_s }),
    [](const auto &row) { return std::string(row.param.name); });

struct RefusalCase
{
    const char *name;
    QString certificate; // the server's; empty: no TLS at all
    QString pinOf;
    bool trustTestAuthority;
    QString reason; // what the error says, from its start
};

void PrintTo(const RefusalCase &c, std::ostream *out)
{
    *out << c.name;
}

class FtpClientTlsRefusal : public FtpClientTls, public ::testing::WithParamInterface<RefusalCase>
{
};

// With TLS required, a server that cannot be trusted never gets the user name or the password: the
// connection ends after AUTH TLS (or the handshake), with the reason in words for the user.
TEST_P(FtpClientTlsRefusal, EndsBeforeTheLogin)
{
    const RefusalCase &c = GetParam();
    startServer(c.certificate, { u"--tls-optional"_s });
    configure(FtpTls::Required, c.pinOf, c.trustTestAuthority);

    const QString error = errorOf([this] { m_client.connectToServer(); });
    EXPECT_TRUE(error.startsWith(c.reason)) << error.toStdString();
    EXPECT_EQ(m_client.securityProblem(), error);
    EXPECT_FALSE(m_client.isConnected());
    EXPECT_TRUE(m_events.log.contains(error));
    EXPECT_EQ(m_events.log.last(), u"Disconnected"_s);

    EXPECT_EQ(loginCommands(), QStringList());
    EXPECT_EQ(m_folder.commands().value(0), u"AUTH TLS"_s);
    for (const QString &event : std::as_const(m_events.log))
        EXPECT_FALSE(event.startsWith(u"USER"_s) || event.startsWith(u"PASS"_s)) << event.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Servers, FtpClientTlsRefusal,
    ::testing::Values(RefusalCase { "no_tls", {}, {}, true,
                          u"FTP-сервер не принимает шифрование (AUTH TLS), а без него пароль не отправляется"_s },
        RefusalCase { "self_signed", u"self"_s, {}, true, u"Сертификату FTP-сервера нет доверия"_s },
        RefusalCase { "unknown_authority", u"server"_s, {}, false, u"Сертификату FTP-сервера нет доверия"_s },
        RefusalCase { "other_host", u"other"_s, {}, true, u"Сертификат FTP-сервера выдан не для 127.0.0.1"_s },
        RefusalCase { "wrong_pin", u"server"_s, u"self"_s, true,
            u"Сертификат FTP-сервера не тот, что закреплён в настройке \"FTP TLS Pin\""_s }),
    [](const auto &row) { return std::string(row.param.name); });

// A pin that is no SHA-256 ends the connection at once: nothing is sent at all.
TEST_F(FtpClientTls, AMalformedPinSendsNothing)
{
    startServer(u"self"_s);
    configure(FtpTls::Required, {}, false);
    FtpSettings settings = m_client.settings();
    settings.tlsPin = u"AB:CD"_s;
    m_client.setSettings(settings);

    const QString error = errorOf([this] { m_client.connectToServer(); });
    EXPECT_TRUE(error.contains(u"FTP TLS Pin"_s)) << error.toStdString();
    EXPECT_EQ(m_folder.commands(), QStringList());
}

// "When offered" against a server that knows no TLS: the session goes on in clear, as FTP always did,
// and says so.
TEST_F(FtpClientTls, WhenOfferedGoesOnInClearWithAServerWithoutTls)
{
    FtpTestFolder::write(m_folder.root(u"Mask.txt"_s), "a\r\n");
    startServer({});
    configure(FtpTls::WhenOffered, {}, false);

    m_client.connectToServer();
    ASSERT_TRUE(m_client.isConnected());
    EXPECT_EQ(m_client.encryptionSummary(), u"Сервер не принимает шифрование (AUTH TLS): соединение не шифруется"_s);
    m_client.download(u"Mask.txt"_s, m_folder.local(u"Mask.txt"_s));
    EXPECT_EQ(FtpTestFolder::read(m_folder.local(u"Mask.txt"_s)), "a\r\n");
    m_client.disconnect();
    const QStringList commands = m_folder.commands();
    EXPECT_EQ(commands.mid(0, 3), (QStringList { u"AUTH TLS"_s, u"USER grumbex"_s, u"PASS ***"_s }));
}

// Without TLS the exchange is the plain one, byte for byte: no AUTH at all.
TEST_F(FtpClientTls, NeverSendsAuth)
{
    startServer({});
    configure(FtpTls::Never, u"self"_s, false);

    m_client.connectToServer();
    ASSERT_TRUE(m_client.isConnected());
    EXPECT_EQ(m_client.encryptionSummary(), QString());
    m_client.disconnect();
    EXPECT_EQ(m_folder.commands(), (QStringList { u"USER grumbex"_s, u"PASS ***"_s, u"QUIT"_s }));
}

} // namespace
