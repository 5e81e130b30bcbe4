/*
 * Checks that SmtpClient logs in and sends a letter only through TLS, whether by STARTTLS or from
 * the start of the connection. Each fixture test starts a server with its own options and then
 * builds settings from the running server's port, so that order matters. The server logs both the
 * commands it handled and the raw bytes it read, and the tests compare the two with what was
 * allowed to cross in clear. The refused cases check that the session stops before the login, or
 * before anything is sent at all.
 */
#include "MimeDecoder.h"
#include "PeerProcess.h"
#include "QtPrinters.h"
#include "TestCertificates.h"
#include "mail/MailMessage.h"
#include "mail/SmtpClient.h"
#include "platform/Cp1251.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString account = u"user"_s;
// Has letters outside ASCII, so the logins that succeed also show that the password is sent in the
// encoding the server expects.
const QString password = u"s3cret-пароль"_s;

MailMessage letter(const QString &text)
{
    MailMessage message;
    message.addRecipient({}, u"drug@example.org"_s);
    message.setSender(u"Неизвестный"_s, {});
    message.setSubject(u"Вот так я тебя люблю"_s);
    message.setText(text);
    return message;
}

// Every form in which the password could cross the wire: as typed, and inside either login's base64.
QList<QByteArray> passwordForms()
{
    // AUTH LOGIN sends the password's base64 alone, while AUTH PLAIN encodes user and password
    // together with NULs between them. The second gives different base64 text, so searching for
    // the first would not find it. The NULs are added as characters, since a "\0" string would
    // count as empty.
    const QByteArray secret = password.toUtf8();
    return { secret, secret.toBase64(), ('\0' + account.toUtf8() + '\0' + secret).toBase64() };
}

// Leaves starting the server to the tests, because its options differ from case to case. The
// members are destroyed from the last to the first: the client, then the server, then the folder
// the server writes to.
class SmtpClientTls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_client.setLocalHostName(u"grumbex-test"_s);
    }

    // aiosmtpd with these options, serving the named certificate.
    void startServer(const QStringList &options, const QString &certificate = u"self"_s)
    {
        const TestCertificates &certificates = TestCertificates::get();
        // The account is given to the server in each case, even where the client doesn't log in.
        // The extra options come last.
        m_server = std::make_unique<PeerProcess>(peerScript(u"smtp_server.py"_s),
            QStringList { m_folder.path(), u"--cert"_s, certificates.certificatePath(certificate), u"--key"_s,
                certificates.keyPath(certificate), u"--login"_s, account + u':' + password }
                + options);
    }

    // The service: the test server, that encryption, the account, and the self-signed certificate pinned.
    MailServerSettings service(MailEncryption encryption, const QString &login = account) const
    {
        MailServerSettings settings;
        settings.host = u"127.0.0.1"_s;
        // The port is taken from the running server, so startServer() has to be called first;
        // without a server it falls back to 25.
        settings.port = m_server ? m_server->port() : 25;
        settings.encryption = encryption;
        settings.login = login;
        // No login means no password either, so that the case without a login has consistent
        // settings.
        settings.password = login.isEmpty() ? QString() : password;
        // Pins the certificate that startServer() serves by default; a test of another pin
        // overwrites this value.
        settings.tlsPin = TestCertificates::get().pinText(u"self"_s);
        return settings;
    }

    // A file that doesn't exist gives an empty array and no failure, because some tests expect
    // that the server has read nothing.
    QByteArray file(const QString &name) const
    {
        QFile file(m_folder.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QList<QByteArray> events() const
    {
        QList<QByteArray> lines = file(u"events.log"_s).split('\n');
        lines.removeAll(QByteArray());
        return lines;
    }

    // What the server read before TLS took effect (all of it when it never did).
    QByteArray readInClear() const
    {
        const QByteArray wire = file(u"wire.log"_s);
        return wire.left(wire.indexOf("<TLS>"));
    }

    // Tries each form of the password, and names the place and the form in the failure message.
    void expectNoPasswordIn(const QByteArray &bytes, const char *where) const
    {
        for (const QByteArray &form : passwordForms())
            EXPECT_FALSE(bytes.contains(form)) << where << ": " << form.constData();
    }

    QTemporaryDir m_folder;
    std::unique_ptr<PeerProcess> m_server;
    SmtpClient m_client;
};

// One way to reach an encrypted session: the server's options and the client's settings, then the
// exact bytes expected before TLS and the commands expected in all.
struct DeliveryCase
{
    const char *name;
    QStringList serverOptions;
    MailEncryption encryption;
    QString login;
    QByteArray inClear;
    QList<QByteArray> events;
};

// Lets GoogleTest show the case's name in a failure instead of its bytes.
void PrintTo(const DeliveryCase &c, std::ostream *out)
{
    *out << c.name;
}

class SmtpClientTlsDelivery : public SmtpClientTls, public ::testing::WithParamInterface<DeliveryCase>
{
};

TEST_P(SmtpClientTlsDelivery, DeliversTheLetterEncrypted)
{
    const DeliveryCase &c = GetParam();
    startServer(c.serverOptions);
    m_client.setServerSettings(service(c.encryption, c.login));
    const QString text = u"Привет!\r\n.\r\nКонец"_s;

    ASSERT_TRUE(m_client.connectToServer()) << m_client.lastError().toStdString();
    // The text names the pin as the reason for trust, so it also shows that the self-signed
    // certificate passed through the pin and not through a known authority.
    EXPECT_EQ(m_client.encryptionSummary(), u"Шифрование: TLS 1.3, сертификат совпал с закреплённым"_s);
    // With a login, the reply to AUTH is the last one of connecting; without one there is no such
    // reply to check.
    if (!c.login.isEmpty()) {
        EXPECT_EQ(m_client.lastReply(), u"235 2.7.0 Authentication successful\r\n"_s);
    }
    ASSERT_TRUE(m_client.sendMessage(letter(text)));
    EXPECT_EQ(m_client.lastReply(), u"250 2.0.0 Message 1 accepted\r\n"_s);
    EXPECT_TRUE(m_client.quit());
    EXPECT_EQ(m_client.lastReply(), u"221 Bye\r\n"_s);

    EXPECT_EQ(events(), c.events);
    EXPECT_EQ(file(u"1.to"_s), "drug@example.org\n");
    EXPECT_EQ(Cp1251::decode(MimeDecoder::textPart(file(u"1.eml"_s))), text);
    // Before TLS, the server read no more than the commands that lead to it.
    EXPECT_EQ(readInClear(), c.inClear);
    expectNoPasswordIn(readInClear(), "in clear");
}

// The sender in letter() has no address, hence the empty "MAIL <>".
const QList<QByteArray> afterLogin = { "MAIL <>", "RCPT drug@example.org", "DATA 1", "QUIT" };
const QByteArray upToStartTls = "EHLO grumbex-test\r\nSTARTTLS\r\n";

// EHLO comes twice with STARTTLS, because what the server said before encryption no longer counts
// and the client has to ask again. TLS from the start needs one EHLO and leaves nothing in clear.
// PLAIN is used where the server isn't limited to one login method, and LOGIN where it offers only
// that.
INSTANTIATE_TEST_SUITE_P(Services, SmtpClientTlsDelivery,
    ::testing::Values(
        DeliveryCase { "starttls_auth_plain", { u"--starttls"_s }, MailEncryption::StartTls, account, upToStartTls,
            QList<QByteArray> { "EHLO grumbex-test", "STARTTLS", "EHLO grumbex-test", "AUTH PLAIN user ok" }
                + afterLogin },
        DeliveryCase { "starttls_auth_login", { u"--starttls"_s, u"--only-auth"_s, u"LOGIN"_s },
            MailEncryption::StartTls, account, upToStartTls,
            QList<QByteArray> { "EHLO grumbex-test", "STARTTLS", "EHLO grumbex-test", "AUTH LOGIN user ok" }
                + afterLogin },
        DeliveryCase { "starttls_without_login", { u"--starttls"_s }, MailEncryption::StartTls, {}, upToStartTls,
            QList<QByteArray> { "EHLO grumbex-test", "STARTTLS", "EHLO grumbex-test" } + afterLogin },
        // aiosmtpd counts only STARTTLS as TLS for its logins, so the whole TLS connection needs
        // --auth-in-clear.
        DeliveryCase { "tls_on_connect", { u"--smtps"_s, u"--auth-in-clear"_s }, MailEncryption::OnConnect, account, {},
            QList<QByteArray> { "EHLO grumbex-test", "AUTH PLAIN user ok" } + afterLogin }),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(SmtpClientTls, AWrongPasswordIsRefusedAndNothingIsSent)
{
    startServer({ u"--starttls"_s });
    MailServerSettings settings = service(MailEncryption::StartTls);
    // Only the client's copy is changed; the server still has the right password from
    // startServer().
    settings.password = u"wrong"_s;
    m_client.setServerSettings(settings);

    EXPECT_FALSE(m_client.connectToServer());
    // Only the beginning is compared, since the rest is the server's own wording after its code
    // 535.
    EXPECT_TRUE(m_client.lastError().startsWith(u"Сервер не принял логин или пароль: 535"_s))
        << m_client.lastError().toStdString();
    EXPECT_FALSE(m_client.isOpen());
    // The list ends with the refused login: no MAIL follows.
    EXPECT_EQ(events(),
        (QList<QByteArray> { "EHLO grumbex-test", "STARTTLS", "EHLO grumbex-test", "AUTH PLAIN user refused" }));
}

// The service asks for STARTTLS and the server does not offer it (though it would take a login in
// clear): the connection ends after EHLO, and neither AUTH nor the password is sent.
TEST_F(SmtpClientTls, AServerWithoutStartTlsGetsNoLogin)
{
    startServer({ u"--auth-in-clear"_s });
    m_client.setServerSettings(service(MailEncryption::StartTls));

    EXPECT_FALSE(m_client.connectToServer());
    EXPECT_EQ(m_client.lastError(), u"Сервер не предлагает шифрование (STARTTLS): письмо не отправлено без него"_s);
    // The server did offer a login, so the client had the chance to send the password and held it
    // back.
    EXPECT_TRUE(m_client.lastReply().contains(u"AUTH"_s)) << m_client.lastReply().toStdString();
    EXPECT_FALSE(m_client.isOpen());
    EXPECT_EQ(events(), QList<QByteArray> { "EHLO grumbex-test" });
    // The raw bytes are compared as well, since the event log alone would not show something sent
    // but not handled.
    EXPECT_EQ(file(u"wire.log"_s), "EHLO grumbex-test\r\n");
}

// The server serves the "self" certificate in each case; only the pin in the client's settings
// changes.
struct CertificateCase
{
    const char *name;
    QString pinOf; // empty: no pin
    QString error;
};

void PrintTo(const CertificateCase &c, std::ostream *out)
{
    *out << c.name;
}

class SmtpClientTlsCertificate : public SmtpClientTls, public ::testing::WithParamInterface<CertificateCase>
{
};

// A server whose certificate does not pass gets nothing through TLS: no EHLO, no login, no letter.
TEST_P(SmtpClientTlsCertificate, ThatFailsEndsTheConnection)
{
    const CertificateCase &c = GetParam();
    startServer({ u"--starttls"_s });
    MailServerSettings settings = service(MailEncryption::StartTls);
    // Replaces the matching pin from service(), either with none or with that of a different
    // certificate.
    settings.tlsPin = c.pinOf.isEmpty() ? QString() : TestCertificates::get().pinText(c.pinOf);
    m_client.setServerSettings(settings);

    EXPECT_FALSE(m_client.connectToServer());
    EXPECT_EQ(m_client.lastError(), c.error);
    EXPECT_FALSE(m_client.isOpen());
    EXPECT_TRUE(m_client.encryptionSummary().isEmpty());
    EXPECT_EQ(events(), QList<QByteArray> { "EHLO grumbex-test" });
    // STARTTLS itself has to go in clear and is the last thing the server reads; the certificate
    // is judged in the handshake after it.
    EXPECT_EQ(file(u"wire.log"_s), "EHLO grumbex-test\r\nSTARTTLS\r\n");
}

// Without a pin the certificate needs a known authority behind it, which a self-signed one lacks.
// With a pin only the match counts, and the pin of "server" doesn't match "self". The two reasons
// have different error texts.
INSTANTIATE_TEST_SUITE_P(Refused, SmtpClientTlsCertificate,
    ::testing::Values(CertificateCase { "self_signed_without_pin", {},
                          u"Сертификату сервера нет доверия: он не заверен известным центром сертификации, "
                          u"просрочен или отозван. Письмо не отправлено"_s },
        CertificateCase { "another_pin", u"server"_s,
            u"Сертификат сервера не тот, что закреплён для службы (tls_pin). Письмо не отправлено"_s }),
    [](const auto &row) { return std::string(row.param.name); });

// Settings that the client must reject by itself, with the message that tells the user what to
// change.
struct SettingsCase
{
    const char *name;
    MailEncryption encryption;
    QString login;
    QString password;
    QString pin;
    QString error;
};

void PrintTo(const SettingsCase &c, std::ostream *out)
{
    *out << c.name;
}

class SmtpClientTlsSettings : public SmtpClientTls, public ::testing::WithParamInterface<SettingsCase>
{
};

// Settings that could only be honoured by sending in clear, or not at all, fail before connecting.
TEST_P(SmtpClientTlsSettings, ThatCannotBeHonouredSendNothing)
{
    const SettingsCase &c = GetParam();
    // The server would take both STARTTLS and a login in clear, so a client that went ahead would
    // leave traces in the log.
    startServer({ u"--starttls"_s, u"--auth-in-clear"_s });
    MailServerSettings settings = service(c.encryption, c.login);
    settings.password = c.password;
    settings.tlsPin = c.pin;
    m_client.setServerSettings(settings);

    EXPECT_FALSE(m_client.connectToServer());
    EXPECT_EQ(m_client.lastError(), c.error);
    EXPECT_FALSE(m_client.isOpen());
    // Not even EHLO may have arrived: the settings are judged before the first command.
    EXPECT_TRUE(file(u"wire.log"_s).isEmpty());
}

// Each row breaks one rule: a login needs encryption, a login needs a password, the encryption
// must be a known value, and a pin must have 64 hex digits, where "AB:CD" has 4. The last two rows
// have no login, so the password rules can't be what stops them.
INSTANTIATE_TEST_SUITE_P(Services, SmtpClientTlsSettings,
    ::testing::Values(SettingsCase { "login_in_clear", MailEncryption::None, account, password, {},
                          u"Логин и пароль передаются только по шифрованному соединению: выберите для службы "
                          u"шифрование"_s },
        SettingsCase { "login_without_password", MailEncryption::StartTls, account, {}, {},
            u"Для логина user не сохранён пароль: введите его в настройке службы"_s },
        SettingsCase { "unknown_encryption", MailEncryption::Unknown, {}, {}, {},
            u"Неизвестное шифрование: значение tls службы в SMTP.ini должно быть 0 (нет), 1 (STARTTLS) или 2 "
            u"(TLS с начала соединения)"_s },
        SettingsCase { "malformed_pin", MailEncryption::StartTls, {}, {}, u"AB:CD"_s,
            u"Закреплённый сертификат службы (tls_pin в SMTP.ini) записан неверно: нужен его SHA-256, 64 "
            u"шестнадцатеричные цифры"_s }),
    [](const auto &row) { return std::string(row.param.name); });

// What crosses the network between the program and the server, recorded by a proxy on the way:
// after STARTTLS only TLS records, never the login.
TEST_F(SmtpClientTls, ThroughAProxyTheLoginCrossesEncrypted)
{
    startServer({ u"--starttls"_s });
    PeerProcess proxy(peerScript(u"proxy_relay.py"_s), { m_folder.path() });
    MailServerSettings settings = service(MailEncryption::StartTls);
    // The proxy settings are added to the usual ones, so encryption, login and pin are the same as
    // in a direct connection.
    settings.proxyUsage = true;
    settings.proxyHost = u"127.0.0.1"_s;
    settings.proxyPort = proxy.port();
    m_client.setServerSettings(settings);

    ASSERT_TRUE(m_client.connectToServer()) << m_client.lastError().toStdString();
    ASSERT_TRUE(m_client.sendMessage(letter(u"Секретное ругательство"_s)));
    EXPECT_TRUE(m_client.quit());

    const QByteArray stream = file(u"proxy-stream"_s);
    EXPECT_TRUE(stream.startsWith("EHLO grumbex-test\r\nSTARTTLS\r\n")) << stream.left(80).constData();
    // Searches the whole recording, including what follows STARTTLS, where readable text would
    // mean that TLS was not in use.
    expectNoPasswordIn(stream, "on the wire");
    for (const QByteArray &clear : { QByteArray("AUTH"), QByteArray("MAIL FROM"), QByteArray("drug@example.org") })
        EXPECT_FALSE(stream.contains(clear)) << clear.constData();
    // The fourth entry, after EHLO, STARTTLS and the second EHLO. It proves that the login took
    // place, so its absence from the recording means it was encrypted and not just left out.
    // value() gives an empty array if the list is shorter, which fails the comparison without a
    // crash.
    EXPECT_EQ(events().value(3), "AUTH PLAIN user ok");
}

} // namespace
