/*
 * Runs a LineSession against a scripted peer in another process, through upgrades, TLS from the
 * start, refusals, time-outs, a cancel and a resumed data connection. A connection test starts the
 * peer first, because open() needs its port. After a plain connection the greeting and the answer
 * to STARTTLS are read before the handshake; with TLS from the start the handshake comes before
 * the greeting. The peer logs into the fixture's temporary folder, where the tests see what
 * reached it and whether it came encrypted. The tests at the end only read and write pins, with no
 * connection.
 */
#include "CallLater.h"
#include "PeerProcess.h"
#include "QtPrinters.h"
#include "TestCertificates.h"
#include "TimeOuts.h"
#include "platform/net/LineSession.h"
#include "platform/net/NetFault.h"
#include "platform/net/SocketWait.h"
#include "platform/net/TlsHandshake.h"
#include "platform/net/TlsListener.h"
#include "platform/net/TlsPolicy.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <ostream>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString localHost = u"127.0.0.1"_s;

// The policy under which the test authority's certificates are trusted.
TlsPolicy trustingTheTestAuthority()
{
    TlsPolicy policy;
    policy.extraAuthorities = { TestCertificates::get().certificate(u"ca"_s) };
    return policy;
}

class LineSessionTls : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so no peer is started without a
    // folder for its log.
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }

    // The peer in that mode, serving the named certificate.
    void startPeer(const QString &mode, const QString &certificate = u"server"_s)
    {
        const TestCertificates &certificates = TestCertificates::get();
        // The certificate and the key are looked up under the same name, so that they belong
        // together. The folder goes to the peer as its place for the log.
        m_peer = std::make_unique<PeerProcess>(peerScript(u"tls_peer.py"_s),
            QStringList {
                mode, m_folder.path(), certificates.certificatePath(certificate), certificates.keyPath(certificate) });
    }

    // Needs startPeer() first, since m_peer is null until then. Opening does not begin TLS even
    // when a policy is set: the tests call startTls() themselves.
    void open(const std::optional<TlsPolicy> &policy)
    {
        m_session.setTlsPolicy(policy);
        m_session.open(localHost, quint16(m_peer->port()), true);
    }

    // Sends one line and takes one reply, so a reply still unread, such as the greeting, has to be
    // taken first or it would pass for the answer.
    QString command(const QByteArray &line)
    {
        m_session.write(line + "\r\n");
        return m_session.nextReply().text();
    }

    // The commands the peer took, one a line, "tls " before those that came encrypted.
    QStringList peerLog() const
    {
        // The file is read afresh at each call. Until the peer has created it the log counts as
        // empty, which lets peerLogs() start asking early.
        QFile file(m_folder.filePath(u"commands.log"_s));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromLatin1(file.readAll()).split(u'\n');
        // Splitting leaves an empty string after the last line break: "STARTTLS\n" gives
        // "STARTTLS" and "".
        lines.removeAll(QString());
        return lines;
    }

    // Whether the peer's log comes to hold the line within a few seconds.
    bool peerLogs(const QString &line) const
    {
        // The peer is a process of its own and may write its line after the client's side is done,
        // so one look could come too early.
        QElapsedTimer clock;
        clock.start();
        while (!peerLog().contains(line)) {
            if (clock.elapsed() > 5000)
                return false;
            QThread::msleep(20);
        }
        return true;
    }

    // The fault that startTls() throws; none when it succeeds.
    std::optional<NetFault> startTlsFault()
    {
        // Only a NetFault is turned into a result. Another exception passes through, which is why
        // the test of a cancel calls startTls() directly.
        try {
            m_session.startTls(localHost);
        } catch (const NetFault &fault) {
            return fault;
        }
        return std::nullopt;
    }

    // Members are destroyed in reverse order: the session goes first, then the peer, and last the
    // folder that the peer writes to.
    QTemporaryDir m_folder;
    std::unique_ptr<PeerProcess> m_peer;
    LineSession m_session { ReplyParser::smtp };
};

TEST_F(LineSessionTls, StartTlsUpgradesAPlainConnection)
{
    startPeer(u"starttls"_s);
    open(trustingTheTestAuthority());
    EXPECT_EQ(m_session.nextReply().text(), u"220 plain"_s);
    EXPECT_EQ(command("ECHO before"), u"250 before"_s);
    EXPECT_FALSE(m_session.isEncrypted());
    EXPECT_EQ(command("STARTTLS"), u"220 go ahead"_s);

    m_session.startTls(localHost);
    EXPECT_TRUE(m_session.isEncrypted());
    ASSERT_TRUE(m_session.tls());
    EXPECT_EQ(m_session.tls()->description(), u"TLS 1.3, certificate checked"_s);
    EXPECT_EQ(command("ECHO after"), u"250 after"_s);
    EXPECT_EQ(command("QUIT"), u"221 bye"_s);
    m_session.close();
    EXPECT_FALSE(m_session.isOpen());
    // The peer's own view of the exchange: STARTTLS itself still came in the clear, and the
    // commands after the handshake did not.
    EXPECT_EQ(peerLog(), (QStringList { u"ECHO before"_s, u"STARTTLS"_s, u"tls ECHO after"_s, u"tls QUIT"_s }));
}

TEST_F(LineSessionTls, TlsFromTheStart)
{
    startPeer(u"implicit"_s);
    open(trustingTheTestAuthority());
    m_session.startTls(localHost);
    EXPECT_EQ(m_session.nextReply().text(), u"220 tls"_s);
    EXPECT_EQ(command("ECHO hello"), u"250 hello"_s);
    EXPECT_EQ(peerLog(), QStringList { u"tls ECHO hello"_s });
}

// A reply of many TLS records, each far longer than the read buffer, arrives whole, again and again.
TEST_F(LineSessionTls, ALongReplyThroughASmallReadBufferArrivesWhole)
{
    startPeer(u"implicit"_s);
    // Set before the connection is opened, and far below the 200000 asked for in each round, so a
    // reply cannot fit into the buffer at once.
    m_session.setReadBufferSize(1024);
    m_session.setTimeOuts(timeOutsOf(std::chrono::seconds(5)));
    open(trustingTheTestAuthority());
    m_session.startTls(localHost);
    EXPECT_EQ(m_session.nextReply().text(), u"220 tls"_s);
    // The rounds share one connection, so bytes lost or left over from one reply would spoil the
    // next one.
    for (int round = 0; round < 3; ++round) {
        m_session.write("BIG 200000\r\n");
        const ServerReply reply = m_session.nextReply();
        EXPECT_EQ(reply.code, 250);
        // The division is a whole-number one: 200000 / 76 is 2631, so 2633 lines are expected.
        EXPECT_EQ(reply.lines.size(), 200000 / 76 + 2) << round;
        EXPECT_EQ(reply.lines.last(), "250 end");
    }
    EXPECT_EQ(command("ECHO still"), u"250 still"_s);
}

TEST_F(LineSessionTls, APinnedSelfSignedCertificateIsAccepted)
{
    startPeer(u"implicit"_s, u"self"_s);
    // No authority is added here, so the pin alone has to vouch for the certificate, and the
    // description below says that it did.
    TlsPolicy policy;
    policy.pin = TestCertificates::get().pin(u"self"_s);
    open(policy);
    m_session.startTls(localHost);
    ASSERT_TRUE(m_session.tls());
    EXPECT_EQ(m_session.tls()->description(), u"TLS 1.3, pinned certificate matched"_s);
    EXPECT_EQ(m_session.nextReply().text(), u"220 tls"_s);
}

// One refused handshake: what the peer serves, what the policy accepts, and the fault expected.
// The name becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores. Only the start of the text is compared, because some messages go on with details
// such as a digest.
struct RefusedCase
{
    const char *name;
    const char *certificate;
    bool trustTestAuthority;
    const char *pinOf; // a certificate whose digest is pinned, or none
    TlsFailure reason;
    const char *textStart;
};

// GoogleTest finds this function through the argument's namespace; without it a failure would show
// the bytes of the structure.
void PrintTo(const RefusedCase &c, std::ostream *out)
{
    *out << c.name;
}

class LineSessionTlsRefused : public LineSessionTls, public ::testing::WithParamInterface<RefusedCase>
{
};

// Nothing goes through a connection whose server may not be trusted: the handshake fails with the
// reason, and the connection is closed before the first command.
TEST_P(LineSessionTlsRefused, NamesTheReasonAndSendsNothing)
{
    const RefusedCase &c = GetParam();
    startPeer(u"starttls"_s, QString::fromLatin1(c.certificate));
    TlsPolicy policy = c.trustTestAuthority ? trustingTheTestAuthority() : TlsPolicy();
    // The pin comes on top of the trust chosen above. In the row "pin_of_another" the authority is
    // trusted, and the handshake still has to fail because the pin does not match.
    if (c.pinOf)
        policy.pin = TestCertificates::get().pin(QString::fromLatin1(c.pinOf));
    open(policy);
    EXPECT_EQ(m_session.nextReply().text(), u"220 plain"_s);
    EXPECT_EQ(command("STARTTLS"), u"220 go ahead"_s);

    const std::optional<NetFault> fault = startTlsFault();
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->tls, c.reason);
    // The socket error is the same for all the rows; only the TLS reason tells them apart.
    EXPECT_EQ(fault->socketError, QAbstractSocket::SslHandshakeFailedError);
    EXPECT_TRUE(fault->text.startsWith(QString::fromLatin1(c.textStart))) << fault->text.toStdString();
    EXPECT_FALSE(m_session.isOpen());
    EXPECT_FALSE(m_session.isEncrypted());
    EXPECT_FALSE(m_session.tls());
    // The server never had a TLS connection: its side of the handshake failed.
    EXPECT_TRUE(peerLogs(u"handshake failed"_s));
    // Compared after the wait above, as the peer may log its failure late. No line starts with
    // "tls ", so no command came through encrypted.
    EXPECT_EQ(peerLog(), (QStringList { u"STARTTLS"_s, u"handshake failed"_s }));
}

// The rows "other_host" and "pin_of_another" trust the authority, so that the host name or the pin
// is what fails. "unknown_authority" serves the same certificate as "pin_of_another", but under a
// policy that does not know its authority.
INSTANTIATE_TEST_SUITE_P(Certificates, LineSessionTlsRefused,
    ::testing::Values(RefusedCase { "self_signed", "self", true, nullptr, TlsFailure::Untrusted,
                          "The server's certificate is not trusted: " },
        RefusedCase { "unknown_authority", "server", false, nullptr, TlsFailure::Untrusted,
            "The server's certificate is not trusted: " },
        RefusedCase { "other_host", "other", true, nullptr, TlsFailure::WrongHost,
            "The server's certificate is not made out to 127.0.0.1" },
        RefusedCase { "pin_of_another", "server", true, "self", TlsFailure::PinMismatch,
            "The server's certificate is not the pinned one: its SHA-256 is " }),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(LineSessionTls, ThePinMismatchNamesTheDigestPresented)
{
    startPeer(u"implicit"_s, u"self"_s);
    TlsPolicy policy;
    // The pin is that of "server" while the peer serves "self". No authority is added either, yet
    // the fault must be the mismatch and not a lack of trust.
    policy.pin = TestCertificates::get().pin(u"server"_s);
    open(policy);
    const std::optional<NetFault> fault = startTlsFault();
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->tls, TlsFailure::PinMismatch);
    // The text ends with the digest of the certificate that came, not of the one expected.
    EXPECT_TRUE(fault->text.endsWith(TestCertificates::get().pinText(u"self"_s))) << fault->text.toStdString();
}

// Bytes that come after "go ahead" but before the handshake could have been put there by anyone on
// the way: the upgrade is refused.
TEST_F(LineSessionTls, DataBeforeTheHandshakeIsRefused)
{
    startPeer(u"inject"_s);
    open(trustingTheTestAuthority());
    EXPECT_EQ(m_session.nextReply().text(), u"220 plain"_s);
    m_session.write("STARTTLS\r\n");
    EXPECT_EQ(m_session.nextReply().text(), u"220 go ahead"_s);
    // Left in the buffer, the early bytes would later be read as if they had come encrypted.
    const std::optional<NetFault> fault = startTlsFault();
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->text, u"The server sent data before the TLS handshake"_s);
    EXPECT_FALSE(m_session.isOpen());
}

TEST_F(LineSessionTls, APeerThatDoesNotSpeakTlsFailsTheHandshake)
{
    startPeer(u"garbage"_s);
    m_session.setTimeOuts(timeOutsOf(std::chrono::seconds(10)));
    open(trustingTheTestAuthority());
    EXPECT_EQ(m_session.nextReply().text(), u"220 plain"_s);
    EXPECT_EQ(command("STARTTLS"), u"220 go ahead"_s);
    const std::optional<NetFault> fault = startTlsFault();
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->tls, TlsFailure::Handshake);
    // What follows the colon is the detail of the failure, whose wording the test leaves open.
    EXPECT_TRUE(fault->text.startsWith(u"TLS handshake failed: "_s)) << fault->text.toStdString();
    EXPECT_FALSE(m_session.isOpen());
}

TEST_F(LineSessionTls, AStartTlsWithoutAPolicyFails)
{
    startPeer(u"starttls"_s);
    // Without a policy the plain greeting is still read; it is startTls() that fails, and it
    // closes the connection. STARTTLS is not even sent here.
    open(std::nullopt);
    EXPECT_EQ(m_session.nextReply().text(), u"220 plain"_s);
    const std::optional<NetFault> fault = startTlsFault();
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->tls, TlsFailure::Handshake);
    EXPECT_FALSE(m_session.isOpen());
}

TEST_F(LineSessionTls, AHandshakeWithoutAnswerTimesOut)
{
    startPeer(u"stall"_s);
    m_session.setTimeOuts(timeOutsOf(std::chrono::milliseconds(300)));
    open(trustingTheTestAuthority());
    EXPECT_EQ(m_session.nextReply().text(), u"220 plain"_s);
    EXPECT_EQ(command("STARTTLS"), u"220 go ahead"_s);
    QElapsedTimer clock;
    clock.start();
    const std::optional<NetFault> fault = startTlsFault();
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->socketError, QAbstractSocket::SocketTimeoutError);
    // The lower bound lies a little under the 300 ms set above, to allow for coarse timers. The
    // upper one is wide, for slow machines, but still shows that the wait has an end.
    EXPECT_GE(clock.elapsed(), 250);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_FALSE(m_session.isOpen());
}

// A type of its own, unrelated to NetFault, so the test can tell that what the interruption throws
// leaves startTls() unchanged.
struct Cancelled
{
};

// Cancelled from another thread (the window's), the handshake ends at once, long before its
// time-out, and the connection is closed.
TEST_F(LineSessionTls, AHandshakeEndsAtACancel)
{
    startPeer(u"stall"_s);
    // Set on one thread and read on another, hence atomic.
    std::atomic<bool> cancelled = false;
    m_session.setInterruption([&cancelled] {
        if (cancelled)
            throw Cancelled {};
    });
    open(trustingTheTestAuthority());
    EXPECT_EQ(m_session.nextReply().text(), u"220 plain"_s);
    EXPECT_EQ(command("STARTTLS"), u"220 go ahead"_s);
    QElapsedTimer clock;
    clock.start();
    {
        // The delay lets the handshake get as far as waiting for the silent peer before the flag
        // changes. The block keeps the object alive until startTls() has ended.
        const CallLater cancel(std::chrono::milliseconds(100), [&cancelled] { cancelled = true; });
        EXPECT_THROW(m_session.startTls(localHost), Cancelled);
    }
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_FALSE(m_session.isOpen());
    EXPECT_FALSE(m_session.isEncrypted());
}

// The data connection of active-mode FTPS: the server connects to the client, the client leads the
// TLS handshake and resumes the control connection's session, as servers that demand it check.
TEST_F(LineSessionTls, ADataConnectionResumesTheControlSession)
{
    startPeer(u"active"_s);
    const TlsPolicy policy = trustingTheTestAuthority();
    open(policy);
    m_session.startTls(localHost);
    EXPECT_EQ(m_session.nextReply().text(), u"220 tls"_s);
    TlsPolicy dataPolicy = policy;
    // In TLS 1.3 the server sends its session tickets after the handshake. The session is
    // therefore taken once the greeting has been read; straight after startTls() there might be
    // none yet.
    dataPolicy.resumeSession = m_session.tlsSession();
    ASSERT_FALSE(dataPolicy.resumeSession.isEmpty());

    TlsListener listener;
    // The listener has to be listening before CONNECT is sent: only then is there a port to name,
    // and the peer connects to it.
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    m_session.write("CONNECT " + QByteArray::number(listener.serverPort()) + "\r\n");
    ProgressWatch accepting(timeOutsOf(std::chrono::seconds(10)), ProgressWatch::Kind::Reply);
    // Waiting in slices gives the loop a chance to look at the time-out. If nobody connects it
    // ends all the same, and the assertion on the socket below fails.
    while (!listener.hasPendingConnections() && !accepting.expired()) {
        SocketWait wait;
        wait.watch(&listener);
        wait.wait(SocketWait::slice);
    }
    const std::unique_ptr<QSslSocket> data = listener.nextTlsConnection();
    ASSERT_TRUE(data);
    // Far smaller than the 300000 bytes to come, so that much of the data has to wait outside the
    // buffer.
    data->setReadBufferSize(4096);
    ProgressWatch handshake(m_session.timeOuts(), ProgressWatch::Kind::Reply);
    const TlsOutcome outcome = TlsHandshake::run(*data, localHost, dataPolicy, handshake, {});
    EXPECT_EQ(outcome.description(), u"TLS 1.3, certificate checked"_s);

    // Taken in small pieces, as a file is written block by block: TLS holds the rest back, and hands
    // it out when asked, whether or not more comes over the network.
    QByteArray received;
    ProgressWatch transfer(timeOutsOf(std::chrono::seconds(10)), ProgressWatch::Kind::Transfer);
    for (;;) {
        const QByteArray piece = data->read(1000);
        received += piece;
        transfer.moved(piece.size());
        const bool ended = data->state() != QAbstractSocket::ConnectedState
            || data->error() == QAbstractSocket::RemoteHostClosedError;
        // A closed connection is not the end of the data: decrypted bytes may still be unread and
        // encrypted ones not yet decrypted. Stopping at the close alone would cut off the tail.
        if (ended && data->bytesAvailable() == 0 && data->encryptedBytesAvailable() == 0)
            break;
        ASSERT_FALSE(transfer.expired()) << received.size();
        SocketWait wait;
        wait.watch(data.get());
        wait.wait(SocketWait::slice);
    }
    EXPECT_EQ(received, QByteArray(300000, 'd'));
    // The peer reports whether the session was reused, so this is the server's view of the
    // resumption.
    EXPECT_EQ(m_session.nextReply().text(), u"226 reused=True"_s);
}

struct PinCase
{
    const char *name;
    QString text;
    bool valid;
};

void PrintTo(const PinCase &c, std::ostream *out)
{
    *out << c.name;
}

class TlsPolicyPin : public ::testing::TestWithParam<PinCase>
{
};

TEST_P(TlsPolicyPin, ReadsTheDigestAsPeopleWriteIt)
{
    // The 32 bytes of a SHA-256 digest. The valid rows all spell this same value, so one expected
    // result serves them all.
    const QByteArray digest = QByteArray::fromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
    const std::optional<QByteArray> pin = TlsPolicy::parsePin(GetParam().text);
    EXPECT_EQ(pin.has_value(), GetParam().valid);
    if (pin) {
        EXPECT_EQ(*pin, digest);
    }
}

// The prefix in "as_openssl_prints_it" has hex digits of its own, such as the "a256" of "sha256",
// so merely dropping other characters would give a wrong digest. "too_short" has 16 bytes instead
// of 32; "not_hex" has the right length but ends in a "g".
INSTANTIATE_TEST_SUITE_P(Texts, TlsPolicyPin,
    ::testing::Values(PinCase { "plain", u"00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"_s, true },
        PinCase { "colons_upper_case",
            u"00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF"_s,
            true },
        PinCase { "as_openssl_prints_it",
            u"sha256 "
            u"Fingerprint=00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:"
            u"DD:EE:FF"_s,
            true },
        PinCase { "blanks", u" 0011223344556677 8899aabbccddeeff\t00112233445566778899aabbccddeeff "_s, true },
        PinCase { "too_short", u"00112233445566778899aabbccddeeff"_s, false },
        PinCase { "not_hex", u"00112233445566778899aabbccddeeff00112233445566778899aabbccddeefg"_s, false },
        PinCase { "empty", QString(), false }),
    [](const auto &row) { return std::string(row.param.name); });

TEST(TlsPolicyPinText, WritesColonsBetweenUpperCaseDigits)
{
    // Any length will do for writing, and the leading zero stays: the byte 0a becomes "0A", not
    // "A".
    EXPECT_EQ(TlsPolicy::pinText(QByteArray::fromHex("0aff10")), u"0A:FF:10"_s);
}

} // namespace
