#include "mail/SmtpClient.h"
#include "CallLater.h"
#include "MimeDecoder.h"
#include "PeerProcess.h"
#include "QtPrinters.h"
#include "TimeOuts.h"
#include "mail/MailMessage.h"
#include "platform/Cp1251.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

using ProgressEvents = QList<std::pair<qint64, qint64>>;

// The letter as the letter area builds it: one recipient without a display name.
MailMessage letter(const QString &recipient, const QString &senderName, const QString &senderAddress,
    const QString &subject, const QString &text)
{
    MailMessage message;
    message.addRecipient({}, recipient);
    message.setSender(senderName, senderAddress);
    message.setSubject(subject);
    message.setText(text);
    return message;
}

// A text long enough to go out in several pieces; no line begins with a dot.
QString longText()
{
    // Each line has 54 Cyrillic letters, and quoted-printable spends three bytes on each, so 40
    // lines come to at least 40 * 162 = 6480 bytes, well over the 1024-byte piece that the
    // progress test counts in.
    QStringList lines;
    for (int i = 1; i <= 40; ++i)
        lines.append(u"Строка номер %1: ругательство длинное, чтобы письмо вышло побольше."_s.arg(i));
    return lines.join(u"\r\n"_s);
}

// The message with its Date and Message-ID values blanked, for comparing two sendings' bytes.
QByteArray withoutStamp(QByteArray message)
{
    // The CR LF in front ties the match to the start of a line, so the same words inside another
    // header's value are left alone.
    for (const QByteArray &name : { QByteArray("\r\nDate: "), QByteArray("\r\nMessage-ID: ") }) {
        const qsizetype start = message.indexOf(name);
        if (start < 0)
            continue;
        const qsizetype valueStart = start + name.size();
        message.replace(valueStart, message.indexOf("\r\n", valueStart) - valueStart, "*");
    }
    return message;
}

// The data as a reader takes it off the wire: the end mark dropped and each line's extra dot removed.
QByteArray unstuffed(QByteArray data)
{
    EXPECT_TRUE(data.endsWith("\r\n.\r\n"));
    // Drops only the dot and its CR LF; the CR LF before them ends the last line of the letter and
    // has to stay.
    data.chop(3);
    QList<QByteArray> lines = data.split('\n');
    // Splitting at LF leaves the CR on its line, so the join restores the line ends exactly. One
    // dot goes from each line that begins with one: "..." becomes "..", and ".." becomes ".".
    for (QByteArray &line : lines) {
        if (line.startsWith('.'))
            line.remove(0, 1);
    }
    return lines.join('\n');
}

// Gives a test a fresh folder, a client and a record of the client's progress. The peers are local
// variables of the tests, so they are stopped before the folder is removed.
class SmtpClientTest : public ::testing::Test
{
protected:
    // The local host name set here is the one that the expected "HELO grumbex-test" entries rely
    // on. The progress handler is connected before any test body runs, so no event is missed.
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_client.setLocalHostName(u"grumbex-test"_s);
        QObject::connect(&m_client, &SmtpClient::progress, [this](qint64 total, qint64 current) {
            m_progress.append({ total, current });
        });
    }

    QString folder() const { return m_folder.path(); }

    bool exists(const QString &name) const { return QFile::exists(m_folder.filePath(name)); }

    // A file that can't be opened marks the test as failed but lets it go on with an empty array,
    // so the later comparisons still report what they see.
    QByteArray file(const QString &name) const
    {
        QFile file(m_folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        return file.readAll();
    }

    // The commands the SMTP server handled, one entry each.
    QList<QByteArray> events() const
    {
        QList<QByteArray> lines = file(u"events.log"_s).split('\n');
        lines.removeAll(QByteArray());
        return lines;
    }

    // Sets a direct connection and leaves all other settings at their defaults. It has to come
    // before connectToServer(), and after the peer has started, since the port is known only then.
    void useServer(int port)
    {
        MailServerSettings settings;
        settings.host = u"127.0.0.1"_s;
        settings.port = port;
        m_client.setServerSettings(settings);
    }

    // Declared first and so destroyed last, after the client.
    QTemporaryDir m_folder;
    SmtpClient m_client;
    ProgressEvents m_progress;
};

// The text has a line that is a lone dot, which would end the data early if it were sent as it is,
// and a line that begins with two dots, which would lose one at the server.
TEST_F(SmtpClientTest, DeliversTheLetterByteForByte)
{
    PeerProcess server(peerScript(u"smtp_server.py"_s), { folder() });
    useServer(server.port());
    const QString text = u"Привет!\r\n.\r\n..точки\r\nКонец"_s;
    const MailMessage message = letter(u"drug@example.org"_s, u"Неизвестный"_s, {}, u"Вот так я тебя люблю"_s, text);

    ASSERT_TRUE(m_client.connectToServer());
    EXPECT_TRUE(m_client.isOpen());
    // The reply is the one to HELO, the last command of connecting, and not the server's greeting.
    EXPECT_EQ(m_client.lastReply(), u"250 grumbex-test-server\r\n"_s);
    ASSERT_TRUE(m_client.sendMessage(message));
    EXPECT_EQ(m_client.lastReply(), u"250 2.0.0 Message 1 accepted\r\n"_s);
    EXPECT_TRUE(m_client.quit());
    EXPECT_EQ(m_client.lastReply(), u"221 Bye\r\n"_s);
    EXPECT_FALSE(m_client.isOpen());
    EXPECT_TRUE(m_progress.isEmpty()); // the data fits one piece

    // The log is read after quit(), since the expected list ends with QUIT.
    EXPECT_EQ(
        events(), (QList<QByteArray> { "HELO grumbex-test", "MAIL <>", "RCPT drug@example.org", "DATA 1", "QUIT" }));
    EXPECT_EQ(file(u"1.from"_s), "<>"); // the server's spelling of the empty sender
    EXPECT_EQ(file(u"1.to"_s), "drug@example.org\n");

    const QByteArray received = file(u"1.eml"_s);
    EXPECT_TRUE(
        received.startsWith("From: \"=?windows-1251?Q?=CD=E5=E8=E7=E2=E5=F1=F2=ED=FB=E9?=\" <>\r\n"
                            "To: \"\" <drug@example.org>\r\n"
                            "Subject: =?windows-1251?Q?=C2=EE=F2_=F2=E0=EA_=FF_=F2=E5=E1=FF_=EB=FE=E1=EB=FE?=\r\n"
                            "Date: "))
        << received.constData();
    // Date and Message-ID differ from one sending to the next, so only their form is checked here:
    // a date that Qt can parse, and an id of three groups of digits before the address.
    const QByteArray date = MimeDecoder::headerValue(received, "Date");
    EXPECT_TRUE(QDateTime::fromString(QString::fromLatin1(date), Qt::RFC2822Date).isValid()) << date.constData();
    const QByteArray id = MimeDecoder::headerValue(received, "Message-ID");
    EXPECT_TRUE(QRegularExpression(uR"(^<\d{17}\.\d+\.\d+@127\.0\.0\.1>$)"_s).match(QString::fromLatin1(id)).hasMatch())
        << id.constData();
    // toWire() builds the message a second time, so both sides have their stamps blanked before
    // the bytes are compared.
    EXPECT_EQ(withoutStamp(received), withoutStamp(message.toWire()));
    // Undoes the encoding in the opposite order: quoted-printable to bytes, then windows-1251 to
    // Unicode.
    EXPECT_EQ(Cp1251::decode(MimeDecoder::textPart(received)), text);
}

// An empty subject leaves out the Subject line altogether instead of sending an empty one, and an
// empty text adds no MIME headers.
TEST_F(SmtpClientTest, EmptySubjectAndTextGiveHeaderLinesOnly)
{
    PeerProcess server(peerScript(u"smtp_server.py"_s), { folder() });
    useServer(server.port());
    ASSERT_TRUE(m_client.connectToServer());
    ASSERT_TRUE(m_client.sendMessage(letter(u"drug@example.org"_s, u"Вася"_s, u"vasya@example.org"_s, {}, {})));
    EXPECT_TRUE(m_client.quit());

    const QByteArray received = file(u"1.eml"_s);
    QList<QByteArray> names;
    for (const QByteArray &line : MimeDecoder::headerLines(received))
        names.append(line.left(line.indexOf(':')));
    EXPECT_EQ(names, (QList<QByteArray> { "From", "To", "Date", "Message-ID" }));
    // The empty line after the headers is also the end of the message: it stands at the end and
    // occurs once, so no body follows.
    EXPECT_TRUE(received.endsWith("\r\n\r\n"));
    EXPECT_EQ(received.count("\r\n\r\n"), 1);
    EXPECT_EQ(file(u"1.from"_s), "vasya@example.org");
}

TEST_F(SmtpClientTest, LongLetterGoesInPiecesWithProgress)
{
    PeerProcess server(peerScript(u"smtp_server.py"_s), { folder() });
    useServer(server.port());
    const QString text = longText();
    ASSERT_TRUE(m_client.connectToServer());
    ASSERT_TRUE(m_client.sendMessage(letter(u"drug@example.org"_s, u"Неизвестный"_s, {}, u"Длинное"_s, text)));
    EXPECT_TRUE(m_client.quit());

    const QByteArray received = file(u"1.eml"_s);
    EXPECT_EQ(Cp1251::decode(MimeDecoder::textPart(received)), text);
    // At least the opening event with 0 and two pieces; with fewer, the loop below would not show
    // that the data was split.
    ASSERT_GE(m_progress.size(), 3);
    const qint64 total = m_progress.first().first;
    // The sum is exact only because no line of this text begins with a dot; a doubled dot would be
    // counted in the total but missing from the received file.
    EXPECT_EQ(total, received.size() + 3); // the data and the end mark "." CR LF
    EXPECT_EQ(m_progress.first().second, 0);
    // After the opening 0 the count grows by 1024 and stops at the total: for 2500 bytes the
    // events would carry 0, 1024, 2048 and 2500.
    for (qsizetype i = 1; i < m_progress.size(); ++i)
        EXPECT_EQ(m_progress[i], std::make_pair(total, qMin<qint64>(i * 1024, total))) << i;
    EXPECT_EQ(m_progress.last().second, total);
}

TEST_F(SmtpClientTest, RefusedRecipientStopsBeforeData)
{
    PeerProcess server(peerScript(u"smtp_server.py"_s), { folder(), u"--refuse"_s, u"nobody@example.org"_s });
    useServer(server.port());
    MailMessage message = letter(u"drug@example.org"_s, u"Неизвестный"_s, {}, u"Тема"_s, u"Текст"_s);
    // The refused recipient comes second, so the test also shows that one accepted recipient is
    // not enough to send the letter.
    message.addRecipient({}, u"nobody@example.org"_s);

    ASSERT_TRUE(m_client.connectToServer());
    EXPECT_FALSE(m_client.sendMessage(message));
    EXPECT_TRUE(m_client.lastReply().startsWith(u"550 "_s)) << m_client.lastReply().toStdString();
    // A refusal ends the sending but not the session, so quit() can still take leave of the server
    // in the usual way.
    EXPECT_TRUE(m_client.isOpen());
    EXPECT_TRUE(m_client.quit());

    EXPECT_EQ(events(),
        (QList<QByteArray> {
            "HELO grumbex-test", "MAIL <>", "RCPT drug@example.org", "REFUSED nobody@example.org", "QUIT" }));
    EXPECT_FALSE(exists(u"1.eml"_s));
}

// "andré@example.org" must not become "andr@example.org" on the way: such a letter is not sent at all.
TEST_F(SmtpClientTest, AnAddressOutsideTheCodePageSendsNothing)
{
    PeerProcess server(peerScript(u"smtp_server.py"_s), { folder() });
    useServer(server.port());
    const MailMessage message = letter(u"andré@example.org"_s, u"Неизвестный"_s, {}, u"Тема"_s, u"Текст"_s);

    ASSERT_TRUE(m_client.connectToServer());
    EXPECT_FALSE(m_client.sendMessage(message));
    EXPECT_TRUE(m_client.isOpen());
    EXPECT_TRUE(m_client.quit());
    // MAIL is missing as well: the address is rejected before the first command of the letter, so
    // the server is left with no half-finished transaction.
    EXPECT_EQ(events(), (QList<QByteArray> { "HELO grumbex-test", "QUIT" }));
}

// The recipients a, b, a reach the server as a, b: a repeated address is dropped and the order of
// first appearance is kept.
TEST_F(SmtpClientTest, EachDistinctRecipientOnce)
{
    PeerProcess server(peerScript(u"smtp_server.py"_s), { folder() });
    useServer(server.port());
    MailMessage message = letter(u"a@example.org"_s, u"x"_s, u"x@example.org"_s, u"s"_s, u"t"_s);
    message.addRecipient({}, u"b@example.org"_s);
    message.addRecipient({}, u"a@example.org"_s);
    ASSERT_TRUE(m_client.connectToServer());
    ASSERT_TRUE(m_client.sendMessage(message));
    EXPECT_TRUE(m_client.quit());
    EXPECT_EQ(file(u"1.to"_s), "a@example.org\nb@example.org\n");
}

TEST_F(SmtpClientTest, ThroughAProxy)
{
    PeerProcess server(peerScript(u"smtp_server.py"_s), { folder() });
    PeerProcess proxy(peerScript(u"proxy_relay.py"_s), { folder() });
    MailServerSettings settings;
    // Host and port still name the mail server; the proxy has its own pair of settings and learns
    // the target from the line checked below.
    settings.host = u"127.0.0.1"_s;
    settings.port = server.port();
    settings.proxyUsage = true;
    settings.proxyHost = u"127.0.0.1"_s;
    settings.proxyPort = proxy.port();
    m_client.setServerSettings(settings);
    const QString text = u"Первая\r\n.\r\n..вторая\r\nтретья"_s;

    ASSERT_TRUE(m_client.connectToServer());
    EXPECT_EQ(file(u"proxy-line"_s), "127.0.0.1 " + QByteArray::number(server.port()) + "\r\n");
    ASSERT_TRUE(m_client.sendMessage(letter(u"drug@example.org"_s, u"Неизвестный"_s, {}, u"Тема"_s, text)));
    EXPECT_TRUE(m_client.quit());

    // What went over the wire after the proxy line, byte for byte.
    const QByteArray stream = file(u"proxy-stream"_s);
    const QByteArray commands = "HELO grumbex-test\r\nMAIL FROM: <>\r\nRCPT TO: <drug@example.org>\r\nDATA\r\n";
    const QByteArray quit = "QUIT\r\n";
    ASSERT_TRUE(stream.startsWith(commands)) << stream.constData();
    ASSERT_TRUE(stream.endsWith("\r\n.\r\n" + quit)) << stream.constData();
    // Cuts out what lies between the commands and QUIT. The end mark stays in, because unstuffed()
    // expects it.
    const QByteArray data = stream.sliced(commands.size(), stream.size() - commands.size() - quit.size());
    // The lone dot crosses as ".." and the line with two dots as "...", one dot more in each case;
    // the first and last lines begin with "=" and gain none.
    EXPECT_TRUE(data.contains("\r\n\r\n=CF=E5=F0=E2=E0=FF\r\n..\r\n...=E2=F2=EE=F0=E0=FF\r\n=F2=F0=E5=F2=FC=FF\r\n"))
        << data.constData();
    EXPECT_EQ(unstuffed(data), file(u"1.eml"_s));
    EXPECT_EQ(Cp1251::decode(MimeDecoder::textPart(file(u"1.eml"_s))), text);
}

// One way for a server to misbehave and what the client must report. The mode is passed to the
// script as its only argument, and the time-out is short where the client has to wait it out.
struct BadServerCase
{
    const char *mode;
    int timeOutMs;
    bool connects;
    QString replyAfterConnect;
    QString replyAfterQuit; // when it connects
};

// GoogleTest finds this by the argument's type and names the mode in a failure message instead of
// dumping the struct's bytes.
void PrintTo(const BadServerCase &c, std::ostream *out)
{
    *out << c.mode;
}

// A separate fixture class, because TEST_P needs the parameter interface while the TEST_F tests
// above do without it.
class SmtpClientBadServer : public SmtpClientTest, public ::testing::WithParamInterface<BadServerCase>
{
};

// The step ends on its own (or at the time-out), the client stays usable and nothing hangs.
TEST_P(SmtpClientBadServer, StepEndsCleanly)
{
    const BadServerCase &c = GetParam();
    PeerProcess server(peerScript(u"bad_server.py"_s), { QString::fromLatin1(c.mode) });
    useServer(server.port());
    m_client.setTimeOuts(timeOutsOf(std::chrono::milliseconds(c.timeOutMs)));

    EXPECT_EQ(m_client.connectToServer(), c.connects);
    EXPECT_EQ(m_client.lastReply(), c.replyAfterConnect);
    EXPECT_EQ(m_client.isOpen(), c.connects);
    EXPECT_FALSE(m_client.isBusy());
    // quit() succeeds only with an open connection, so after a failed connect it has to return
    // false, and the client is closed in both cases.
    EXPECT_EQ(m_client.quit(), c.connects);
    if (c.connects) {
        EXPECT_EQ(m_client.lastReply(), c.replyAfterQuit);
    }
    EXPECT_FALSE(m_client.isOpen());
}

// The rows with 300 ms are those where the server stays connected without finishing its reply. The
// rows with 10000 ms should end through the server's answer or its closing, long before the
// time-out. The expected replies keep what came in as it was: an unfinished "220 sec", several
// lines together, or line ends of a bare LF.
INSTANTIATE_TEST_SUITE_P(Modes, SmtpClientBadServer,
    ::testing::Values(BadServerCase { "silent", 300, false, {}, {} }, BadServerCase { "close", 10000, false, {}, {} },
        BadServerCase { "garbage", 10000, false, u"Welcome to nowhere, this is no mail server\r\n"_s, {} },
        BadServerCase { "refuse", 10000, false, u"554 5.3.2 No service here\r\n"_s, {} },
        BadServerCase { "no-crlf", 300, false, u"220 ready"_s, {} },
        BadServerCase { "close-mid-reply", 10000, false, u"220-first line\r\n220 sec"_s, {} },
        BadServerCase { "greet-only", 300, false, {}, {} },
        BadServerCase {
            "split", 10000, true, u"250-grumbex bad server\r\n250 pleased to meet you\r\n"_s, u"221 Bye\r\n"_s },
        BadServerCase {
            "bare-lf", 10000, true, u"250-grumbex bad server\n250 pleased to meet you\n"_s, u"221 Bye\n"_s }),
    [](const auto &row) {
        // GoogleTest takes only letters, digits and underscores in a test name, so
        // "close-mid-reply" becomes "close_mid_reply".
        std::string name = row.param.mode;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// Goes through the states in which a call is not allowed: no settings yet, already connected, and
// closed again. The event log at the end shows one HELO and one QUIT, so the refused calls sent
// nothing.
TEST_F(SmtpClientTest, OperationsOutOfTurnFailAtOnce)
{
    const MailMessage message = letter(u"a@example.org"_s, {}, {}, u"s"_s, u"t"_s);
    EXPECT_FALSE(m_client.connectToServer()); // no host
    EXPECT_FALSE(m_client.sendMessage(message));
    EXPECT_FALSE(m_client.quit());
    EXPECT_TRUE(m_client.lastReply().isEmpty());

    PeerProcess server(peerScript(u"smtp_server.py"_s), { folder() });
    useServer(server.port());
    ASSERT_TRUE(m_client.connectToServer());
    // The second connect fails without harming the connection that is already open.
    EXPECT_FALSE(m_client.connectToServer()); // already open
    EXPECT_TRUE(m_client.isOpen());
    EXPECT_TRUE(m_client.quit());
    EXPECT_FALSE(m_client.sendMessage(message)); // closed again
    EXPECT_EQ(events(), (QList<QByteArray> { "HELO grumbex-test", "QUIT" }));
}

TEST_F(SmtpClientTest, UnreachableServerFails)
{
    // Listening without a port number lets the system pick a free one; after close() nobody
    // listens there, so connecting is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const int port = closed.serverPort();
    closed.close();
    useServer(port);
    EXPECT_FALSE(m_client.connectToServer());
    EXPECT_FALSE(m_client.isOpen());
    EXPECT_TRUE(m_client.lastReply().isEmpty());
}

TEST_F(SmtpClientTest, CallsDuringAWaitFailAtOnce)
{
    PeerProcess server(peerScript(u"smtp_server.py"_s), { folder() });
    useServer(server.port());
    const MailMessage message = letter(u"a@example.org"_s, {}, {}, u"s"_s, u"t"_s);
    // A slot of the client's progress calls it again while the letter's data go out.
    QList<bool> nested;
    QObject::connect(&m_client, &SmtpClient::progress, [&](qint64, qint64 current) {
        // The count is 0 only in the opening event, so the nested calls are made once. Their
        // results are appended from left to right: busy first, then the three refusals.
        if (current == 0)
            nested << m_client.isBusy() << m_client.connectToServer() << m_client.sendMessage(message)
                   << m_client.quit();
    });
    EXPECT_TRUE(m_client.connectToServer());
    // The text must be long, because a letter that fits one piece gives no progress and the nested
    // calls would never run.
    EXPECT_TRUE(m_client.sendMessage(letter(u"a@example.org"_s, {}, {}, u"s"_s, longText())));
    EXPECT_EQ(nested, (QList<bool> { true, false, false, false }));
    EXPECT_TRUE(m_client.quit());
}

// The window is closed while the client waits for a server that never greets: the wait ends at once,
// the connection is closed, and the client can connect again.
TEST(SmtpClientCancel, EndsTheWaitFromAnotherThread)
{
    PeerProcess server(peerScript(u"bad_server.py"_s), { u"silent"_s });
    SmtpClient client;
    MailServerSettings settings;
    settings.host = u"127.0.0.1"_s;
    settings.port = server.port();
    client.setServerSettings(settings);
    QElapsedTimer clock;
    clock.start();
    {
        // connectToServer() blocks this thread, so the cancel has to come from another one, after
        // 100 ms. The block ends the helper's life before the results are checked.
        const CallLater cancel(std::chrono::milliseconds(100), [&client] { client.cancel(); });
        EXPECT_FALSE(client.connectToServer());
    }
    // A generous limit for slow machines: it only has to tell a wait cut short from one that ran
    // on.
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(client.lastError(), u"Отправка прервана"_s);
    EXPECT_FALSE(client.isOpen());
    EXPECT_FALSE(client.isBusy());
    // The server is still silent, so the second attempt must fail by the 200 ms time-out. Its
    // different error text shows that the earlier cancel no longer counts.
    client.setTimeOuts(timeOutsOf(std::chrono::milliseconds(200)));
    EXPECT_FALSE(client.connectToServer());
    EXPECT_EQ(client.lastError(), u"Сервер не ответил за 0.2 с"_s);
}

} // namespace
