/*
 * Drives the FTP client against a scripted server process and checks what a caller sees: the error
 * text, the events in their order, the commands the server logged and the files left on disk. The
 * mode given to startServer() picks the server's behaviour; that call also points the client at
 * the server, so it comes before connectToServer(). The recorder m_events holds status lines and
 * markers such as <failure> in one list, and many tests call takeNew() after the login to keep its
 * events out of the comparison.
 */
#include "CallLater.h"
#include "FtpTestSupport.h"
#include "PeerProcess.h"
#include "QtPrinters.h"
#include "TimeOuts.h"
#include "platform/Cp1251.h"
#include "sync/FtpClient.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <ostream>

using namespace Qt::Literals::StringLiterals;

namespace {

// The 29 bytes expected for Mask.txt, the size that the listing gives too. The bytes above 0x7f
// and the CR LF ends would show up a text conversion on the way.
const QByteArray maskOnServer = "%1 \xf2\xfb %5 %6!\r\n%0, \xf2\xfb %7 %6.\r\n";

// GoogleTest takes only letters, digits and underscores in the names of parameterised tests, so
// "bare-lf" becomes "bare_lf".
std::string testName(std::string name)
{
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

// The client against the scripted server of bad_ftp_server.py.
class FtpBadServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A generous bound for the tests that expect no time-out; those that do set a shorter one
        // themselves.
        m_client.setTimeOuts(timeOutsOf(std::chrono::seconds(20)));
        m_client.setUserId(u"grumbex"_s);
        m_client.setPassword(u"secret"_s);
    }

    void startServer(const QString &mode)
    {
        // Returns once the server has announced its port, so port() is valid below. The log path
        // is also the stem of the files that stored() reads.
        m_server = std::make_unique<PeerProcess>(
            peerScript(u"bad_ftp_server.py"_s), QStringList { mode, m_folder.logPath() });
        m_client.setHost(u"127.0.0.1"_s);
        m_client.setPort(m_server->port());
    }

    // What the server kept of an upload.
    QByteArray stored(const QString &name) const { return FtpTestFolder::read(m_folder.logPath() + u'.' + name); }

    // Members are destroyed from the last to the first: the server process is stopped before the
    // recorder, the client and the folder with the server's log go. The recorder is built on the
    // client and so has to follow it.
    FtpTestFolder m_folder;
    FtpClient m_client;
    FtpEvents m_events { m_client };
    std::unique_ptr<PeerProcess> m_server;
};

class FtpWorkingServer : public FtpBadServerTest, public ::testing::WithParamInterface<const char *>
{
};

// Multi-line replies, replies that come a few bytes at a time or with bare LF line ends, announced
// byte counts.
TEST_P(FtpWorkingServer, WholeSession)
{
    startServer(QString::fromLatin1(GetParam()));
    FtpTestFolder::write(m_folder.local(u"up.txt"_s), "uploaded\r\n");
    m_client.connectToServer();
    m_client.setTransferType();
    const FtpListing &listing = m_client.list();
    EXPECT_EQ(listing.names, (QStringList { u"BD"_s, u"Mask.txt"_s, u"База.txt"_s }));
    EXPECT_EQ(listing.sizes, (QStringList { u"4096"_s, u"29"_s, u"1000"_s }));
    EXPECT_TRUE(listing.isFolder(0));
    m_client.download(u"Mask.txt"_s, m_folder.local(u"Mask.txt"_s));
    EXPECT_EQ(FtpTestFolder::read(m_folder.local(u"Mask.txt"_s)), maskOnServer);
    // The client's own count must agree with the bytes on disk, both after the transfer and at the
    // last packet event.
    EXPECT_EQ(m_client.bytesTotal(), maskOnServer.size());
    EXPECT_EQ(m_events.totalAtLastPacket, maskOnServer.size());
    m_client.upload(m_folder.local(u"up.txt"_s), u"up.txt"_s);
    EXPECT_EQ(stored(u"up.txt"_s), "uploaded\r\n");
    m_client.disconnect();

    const QStringList &log = m_events.log;
    // Each line of a multi-line reply is an event of its own: three for the greeting, USER, its
    // reply, PASS and two for the welcome make eight. The PASS event leaves the password out.
    EXPECT_EQ(log.mid(0, 8),
        (QStringList { u"220-Grumbex scripted server"_s, u"  for the synchronisation tests"_s, u"220 Ready."_s,
            u"USER grumbex"_s, u"331 Password required."_s, u"PASS "_s, u"230-Welcome!"_s, u"230 Logged in."_s }));
    EXPECT_TRUE(
        log.contains(u"150 Opening BINARY mode data connection for Mask.txt (%1 Bytes)."_s.arg(maskOnServer.size())));
    EXPECT_TRUE(log.contains(u"Received %1 Bytes"_s.arg(maskOnServer.size())));
    EXPECT_EQ(log.last(), u"221 Goodbye."_s);
    // The server's view of the session. Each transfer is preceded by its own PORT, hence three of
    // them, while SYST goes out once, ahead of the listing. PORT shows up here but raises no event
    // in the client; only its reply does.
    EXPECT_EQ(m_folder.commands(),
        (QStringList { u"USER grumbex"_s, u"PASS ***"_s, u"TYPE L 8"_s, u"SYST"_s, u"PORT"_s, u"LIST"_s, u"PORT"_s,
            u"RETR Mask.txt"_s, u"PORT"_s, u"STOR up.txt"_s, u"QUIT"_s }));
}

INSTANTIATE_TEST_SUITE_P(Modes, FtpWorkingServer, ::testing::Values("plain", "split", "bare-lf"),
    [](const auto &row) { return testName(row.param); });

// One operation that the server refuses, with the events it must raise and the error it must end
// in. The name becomes the test's name, so it keeps to letters, digits and underscores.
struct RefusalCase
{
    const char *name;
    // Gets the folder as well, since transfers need local paths.
    std::function<void(FtpClient &, const FtpTestFolder &)> operation;
    QStringList events; // from the command on
    QString error;
};

// GoogleTest finds this through the argument's namespace and prints the name instead of the bytes
// of the struct.
void PrintTo(const RefusalCase &c, std::ostream *out)
{
    *out << c.name;
}

class FtpRefusals : public FtpBadServerTest, public ::testing::WithParamInterface<RefusalCase>
{
};

// The events of a refusal in their order; the connection stays usable.
TEST_P(FtpRefusals, ReportAndEnd)
{
    const RefusalCase &c = GetParam();
    startServer(u"refusals"_s);
    // The source of the upload cases; its 5000 bytes match the size that the ALLO cases announce.
    FtpTestFolder::write(m_folder.local(u"here.txt"_s), QByteArray(5000, 'h'));
    m_client.connectToServer();
    // Drops the events of the login, so that the comparison starts at the operation.
    m_events.takeNew();

    EXPECT_EQ(errorOf([&] { c.operation(m_client, m_folder); }), c.error);
    QStringList events = m_events.takeNew();
    if (events.value(0) == u"SYST"_s)
        events.remove(0, 2);
    // Transfers ask for a data port first. Its success reply is dropped, so that the rows list
    // only what belongs to the refused operation.
    events.removeAll(u"200 PORT command successful."_s);
    EXPECT_EQ(events, c.events);
    EXPECT_TRUE(m_client.isConnected());
    // Shows that no reply was left unread: a leftover one would be taken for the answer to a
    // command of this download, and the download would go wrong.
    m_client.download(u"Mask.txt"_s, m_folder.local(u"Mask.txt"_s));
    EXPECT_EQ(FtpTestFolder::read(m_folder.local(u"Mask.txt"_s)), maskOnServer);
    m_client.disconnect();
}

// The error is in each row the server's refusing line, word for word. Replies 500 and 502 raise
// <unsupported> before <failure>; the 504, 550 and 4xx replies raise <failure> without it. The
// refused RETR and STOR rows end in two <failure> events, the APPE row in one.
INSTANTIATE_TEST_SUITE_P(RefusingServer, FtpRefusals,
    ::testing::Values(
        RefusalCase { "type_502", [](FtpClient &client, const FtpTestFolder &) { client.setTransferType(); },
            { u"TYPE L 8"_s, u"502 Command not implemented."_s, u"<unsupported>"_s, u"<failure>"_s },
            u"502 Command not implemented."_s },
        // The listing written with the type is taken and thrown away, and the type's refusal is
        // told after it.
        RefusalCase { "type_502_with_a_listing",
            [](FtpClient &client, const FtpTestFolder &) { client.setTransferTypeAndList(); },
            { u"TYPE L 8"_s, u"SYST"_s, u"LIST"_s, u"502 Command not implemented."_s,
                u"500 'SYST': command not understood."_s, u"<unsupported>"_s, u"<failure>"_s,
                u"150 Here comes the directory listing."_s, u"226 Directory send OK."_s, u"<unsupported>"_s,
                u"<failure>"_s },
            u"502 Command not implemented."_s },
        RefusalCase { "cwd_502", [](FtpClient &client, const FtpTestFolder &) { client.changeDirectory(u"BD"_s); },
            { u"CWD BD"_s, u"502 CWD is not implemented here."_s, u"<unsupported>"_s, u"<failure>"_s },
            u"502 CWD is not implemented here."_s },
        RefusalCase { "mkd_550", [](FtpClient &client, const FtpTestFolder &) { client.makeDirectory(u"BD"_s); },
            { u"MKD BD"_s, u"550 Permission denied."_s, u"<failure>"_s }, u"550 Permission denied."_s },
        RefusalCase { "allo_504", [](FtpClient &client, const FtpTestFolder &) { client.allocate(5000); },
            { u"ALLO 5000"_s, u"504 Command not implemented for that parameter."_s, u"<failure>"_s },
            u"504 Command not implemented for that parameter."_s },
        // Refused as it would be alone: the upload written with it goes no further, and its data
        // port's reply is taken.
        RefusalCase { "allo_504_with_its_upload",
            [](FtpClient &client, const FtpTestFolder &folder) {
                client.allocateAndUpload(5000, folder.local(u"here.txt"_s), u"up.txt"_s);
                // Reached only if the call returns, that is, if the refusal did not come out as an
                // exception.
                FAIL() << "not refused";
            },
            { u"ALLO 5000"_s, u"504 Command not implemented for that parameter."_s, u"<failure>"_s },
            u"504 Command not implemented for that parameter."_s },
        RefusalCase { "rein_502", [](FtpClient &client, const FtpTestFolder &) { client.reinitialize(); },
            { u"REIN"_s, u"502 REIN not implemented."_s, u"<unsupported>"_s, u"<failure>"_s },
            u"502 REIN not implemented."_s },
        RefusalCase { "appe_502",
            [](FtpClient &client, const FtpTestFolder &folder) {
                client.appendUpload(folder.local(u"here.txt"_s), u"GXusers.lst"_s);
            },
            { u"APPE GXusers.lst"_s, u"502 APPE not implemented."_s, u"<unsupported>"_s, u"<failure>"_s },
            u"502 APPE not implemented."_s },
        RefusalCase { "retr_550",
            [](FtpClient &client, const FtpTestFolder &folder) {
                client.download(u"missing.txt"_s, folder.local(u"missing.txt"_s));
            },
            { u"RETR missing.txt"_s, u"550 missing.txt: No such file or directory."_s, u"<failure>"_s, u"<failure>"_s },
            u"550 missing.txt: No such file or directory."_s },
        RefusalCase { "retr_150_then_451",
            [](FtpClient &client, const FtpTestFolder &folder) {
                // The server first agrees with 150 and then refuses, so the second reply decides
                // the outcome.
                client.download(u"late.bin"_s, folder.local(u"late.bin"_s));
            },
            { u"RETR late.bin"_s, u"150 Opening BINARY mode data connection for late.bin."_s,
                u"451 Requested action aborted: local error in processing."_s, u"<failure>"_s, u"<failure>"_s },
            u"451 Requested action aborted: local error in processing."_s },
        RefusalCase { "retr_426_after_part_of_the_data",
            [](FtpClient &client, const FtpTestFolder &folder) {
                // Here data has already arrived when the refusal comes; the 426 must still be the
                // error told, not a message about missing bytes.
                client.download(u"cut.bin"_s, folder.local(u"cut.bin"_s));
            },
            { u"RETR cut.bin"_s, u"150 Opening BINARY mode data connection for cut.bin (1000 bytes)."_s,
                u"426 Connection closed; transfer aborted."_s, u"<failure>"_s, u"<failure>"_s },
            u"426 Connection closed; transfer aborted."_s },
        RefusalCase { "stor_452_after_part_of_the_data",
            [](FtpClient &client, const FtpTestFolder &folder) {
                // The same for the sending side: the server's 452 is expected as the error,
                // whatever happens to the data connection meanwhile.
                client.upload(folder.local(u"here.txt"_s), u"full.bin"_s);
            },
            { u"STOR full.bin"_s, u"150 Ok to send data."_s, u"452 Insufficient storage space."_s, u"<failure>"_s,
                u"<failure>"_s },
            u"452 Insufficient storage space."_s }),
    [](const auto &row) { return std::string(row.param.name); });

// A listing written behind a data port that the server refuses: its own refusal is read too, the
// port's is told, and the next listing meets its own replies.
TEST_F(FtpBadServerTest, ARefusedPortFailsTheListingWrittenBehindIt)
{
    startServer(u"port-refused-once"_s);
    m_client.connectToServer();
    m_events.takeNew();
    EXPECT_EQ(errorOf([&] { m_client.list(); }), u"500 Illegal PORT command."_s);
    // SYST and LIST are both out before the first reply is read. Replies come in the order of the
    // commands: 215 answers SYST, 500 the PORT between them, which raises no event, and 425 the
    // LIST.
    EXPECT_EQ(m_events.takeNew(),
        (QStringList { u"SYST"_s, u"LIST"_s, u"215 UNIX Type: L8"_s, u"500 Illegal PORT command."_s,
            u"425 Use PORT or PASV first."_s, u"<unsupported>"_s, u"<failure>"_s }));
    EXPECT_TRUE(m_client.isConnected());
    // With the 425 still unread, this listing would take it for a reply of its own.
    EXPECT_EQ(m_client.list().count(), 3);
    m_client.disconnect();
}

// A refused SYST raises its events but does not make list() throw: the listing comes through and
// the system type stays empty.
TEST_F(FtpBadServerTest, RefusedSystIsPassedOver)
{
    startServer(u"refusals"_s);
    m_client.connectToServer();
    m_events.takeNew();
    EXPECT_EQ(m_client.list().count(), 3);
    EXPECT_TRUE(m_client.systemType().isEmpty());
    EXPECT_EQ(m_events.takeNew(),
        (QStringList { u"SYST"_s, u"LIST"_s, u"500 'SYST': command not understood."_s, u"<unsupported>"_s,
            u"<failure>"_s, u"200 PORT command successful."_s, u"150 Here comes the directory listing."_s,
            u"226 Directory send OK."_s }));
    // Once per connection only.
    m_client.list();
    // Two listings were made, yet SYST was sent once: even a refused one is not repeated on the
    // same connection.
    EXPECT_EQ(m_folder.commands().count(u"SYST"_s), 1);
    m_client.disconnect();
}

TEST_F(FtpBadServerTest, DataConnectionClosedEarlyIsAnError)
{
    startServer(u"plain"_s);
    // A local file from before, to show what a failed download does to it.
    FtpTestFolder::write(m_folder.local(u"half.bin"_s), "old");
    m_client.connectToServer();
    m_events.takeNew();
    // The server announces 1000 bytes, closes after 500 and still reports success with 226. The
    // count has to overrule that reply.
    const QString error = u"Data connection closed after 500 of 1000 bytes"_s;
    EXPECT_EQ(errorOf([&] { m_client.download(u"half.bin"_s, m_folder.local(u"half.bin"_s)); }), error);
    const QStringList events = m_events.takeNew();
    // Only the end of the list matters here: the server's 226 comes first, then the client's own
    // error with its number, then the failure.
    EXPECT_EQ(events.mid(events.size() - 3),
        (QStringList {
            u"226 Transfer complete."_s, u"<error %1: %2>"_s.arg(ECONNABORTED).arg(error), u"<failure>"_s }));
    // The old content is still there, so the 500 bytes received did not replace it.
    EXPECT_EQ(FtpTestFolder::read(m_folder.local(u"half.bin"_s)), "old");
    // The server has answered; the connection goes on.
    EXPECT_TRUE(m_client.isConnected());
    m_client.download(u"Mask.txt"_s, m_folder.local(u"Mask.txt"_s));
    m_client.disconnect();
}

TEST_F(FtpBadServerTest, DataConnectionThatStallsTimesOut)
{
    startServer(u"plain"_s);
    // Short enough for the test to run into it: the server stops sending in the middle of the
    // file.
    m_client.setTimeOuts(timeOutsOf(std::chrono::milliseconds(300)));
    m_client.connectToServer();
    m_events.takeNew();
    QElapsedTimer clock;
    clock.start();
    const QString error = errorOf([&] { m_client.download(u"stall.bin"_s, m_folder.local(u"stall.bin"_s)); });
    // Well above the 300 ms to allow for a slow machine, yet below the 20 seconds of SetUp(), so
    // it also shows that the shorter limit was in force.
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(error, u"Connection timed out"_s);
    // Skips the three events that come before the time-out.
    EXPECT_EQ(
        m_events.takeNew().mid(3), (QStringList { u"<error %1: %2>"_s.arg(ETIMEDOUT).arg(error), u"<failure>"_s }));
    EXPECT_FALSE(QFileInfo::exists(m_folder.local(u"stall.bin"_s)));
    // Unlike after a data connection closed early, where the server had answered, a time-out gives
    // up the whole connection.
    EXPECT_FALSE(m_client.isConnected());
    // The client stays usable.
    m_client.connectToServer();
    m_client.disconnect();
}

TEST_F(FtpBadServerTest, DataConnectionsFromElsewhereAreTurnedAway)
{
    startServer(u"foreign-data"_s);
    m_client.connectToServer();
    m_client.download(u"Mask.txt"_s, m_folder.local(u"Mask.txt"_s));
    // The content is compared, since a download fed by the wrong connection might still complete.
    EXPECT_EQ(FtpTestFolder::read(m_folder.local(u"Mask.txt"_s)), maskOnServer);
    EXPECT_EQ(m_client.list().count(), 3);
    m_client.disconnect();
}

// The server accepts the user name alone. The client must then send no PASS, although SetUp() has
// given it a password, and must not report one either.
TEST_F(FtpBadServerTest, LoginWithoutPassword)
{
    startServer(u"no-password"_s);
    m_client.connectToServer();
    EXPECT_TRUE(m_client.isConnected());
    m_client.disconnect();
    EXPECT_EQ(m_folder.commands(), (QStringList { u"USER grumbex"_s, u"QUIT"_s }));
    EXPECT_FALSE(m_events.log.contains(u"PASS "_s));
}

TEST_F(FtpBadServerTest, ProxyIsToldTheServer)
{
    startServer(u"plain"_s);
    // Names under .example are reserved and lead to no real host, so the session can succeed only
    // if the client connects to the proxy address instead.
    m_client.setHost(u"ftp.grumbex.example"_s);
    m_client.setPort(21);
    m_client.setProxy(u"127.0.0.1"_s, m_server->port());
    EXPECT_EQ(m_client.proxyHost(), u"127.0.0.1"_s);
    EXPECT_EQ(m_client.proxyPort(), m_server->port());
    m_client.connectToServer();
    m_client.list();
    m_client.disconnect();
    // The proxy learns the real server from the user name, written as user@host.
    EXPECT_EQ(m_folder.commands().mid(0, 2), (QStringList { u"USER grumbex@ftp.grumbex.example"_s, u"PASS ***"_s }));
    EXPECT_TRUE(m_events.log.contains(u"USER grumbex@ftp.grumbex.example"_s));

    // An empty proxy host: straight to the server again.
    m_client.setProxy({}, 0);
    m_client.setHost(u"127.0.0.1"_s);
    m_client.setPort(m_server->port());
    m_client.connectToServer();
    m_client.disconnect();
    // The log goes on across sessions. The first one left six commands (USER, PASS, SYST, PORT,
    // LIST, QUIT), so index 6 is the USER of the second, now without the host.
    EXPECT_EQ(m_folder.commands().mid(6, 1), QStringList { u"USER grumbex"_s });
}

// One way in which connecting fails, with the time-out to use and the error and events to expect.
struct BrokenCase
{
    // Picks the server's behaviour and, with its dashes replaced, names the test.
    const char *mode;
    int timeOutMs;
    QString error;
    int errorNumber; // of the error event; 0 when there is none
    QString lastStatus; // before the error event, or the last of all
};

void PrintTo(const BrokenCase &c, std::ostream *out)
{
    *out << c.mode;
}

class FtpBrokenServer : public FtpBadServerTest, public ::testing::WithParamInterface<BrokenCase>
{
};

// Connect ends with an error, leaves the connection closed, raises no failure event and the client
// can be used again.
TEST_P(FtpBrokenServer, ConnectEndsCleanly)
{
    const BrokenCase &c = GetParam();
    startServer(QString::fromLatin1(c.mode));
    m_client.setTimeOuts(timeOutsOf(std::chrono::milliseconds(c.timeOutMs)));
    const QString error = errorOf([&] { m_client.connectToServer(); });
    if (c.error.endsWith(u'*'))
        EXPECT_TRUE(error.startsWith(c.error.chopped(1))) << error.toStdString();
    else
        EXPECT_EQ(error, c.error);
    EXPECT_FALSE(m_client.isConnected());
    EXPECT_FALSE(m_client.isBusy());
    QStringList events = m_events.takeNew();
    EXPECT_FALSE(events.contains(u"<failure>"_s));
    EXPECT_FALSE(events.contains(u"<unsupported>"_s));
    // The error event is checked and taken off, so that the line after this block sees the status
    // before it. With 0 nothing is taken off, and that line sees the last event of all.
    if (c.errorNumber) {
        ASSERT_FALSE(events.isEmpty());
        EXPECT_EQ(events.takeLast(), u"<error %1: %2>"_s.arg(c.errorNumber).arg(error));
    }
    // On an empty list value(-1) gives an empty string, which matches the rows that expect no
    // status, such as "silent".
    EXPECT_EQ(events.value(events.size() - 1), c.lastStatus);
    // Disconnecting a closed connection must raise no events.
    m_client.disconnect();
    EXPECT_TRUE(m_events.takeNew().isEmpty());
}

// Network faults carry an errno value and end in an error event. The two rows where the server
// refuses in words carry 0 and end in "Disconnected". Only "silent" is meant to run into its
// time-out; the 10000 of the others is just a bound.
INSTANTIATE_TEST_SUITE_P(Modes, FtpBrokenServer,
    ::testing::Values(BrokenCase { "silent", 300, u"Connection timed out"_s, ETIMEDOUT, {} },
        BrokenCase { "garbage", 10000, u"Not an FTP reply: Welcome to nowhere, this is no FTP server"_s, EPROTO, {} },
        BrokenCase { "greeting-refused", 10000, u"421 Too many users, try again later."_s, 0, u"Disconnected"_s },
        BrokenCase { "close-mid-reply", 10000, u"Connection closed by the server"_s, ECONNRESET, {} },
        BrokenCase { "login-refused", 10000, u"530 Login incorrect."_s, 0, u"Disconnected"_s }),
    [](const auto &row) { return testName(row.param.mode); });

TEST_F(FtpBadServerTest, ServerThatStopsAnsweringTimesOut)
{
    startServer(u"silent-after-login"_s);
    m_client.setTimeOuts(timeOutsOf(std::chrono::milliseconds(300)));
    m_client.connectToServer();
    m_events.takeNew();
    const QString error = errorOf([&] { m_client.changeDirectory(u"BD"_s); });
    EXPECT_EQ(error, u"Connection timed out"_s);
    // For a command that moves no data the error event stands alone, while the stalled download
    // gets <failure> after it.
    EXPECT_EQ(m_events.takeNew(), (QStringList { u"CWD BD"_s, u"<error %1: %2>"_s.arg(ETIMEDOUT).arg(error) }));
    EXPECT_FALSE(m_client.isConnected());
}

// One operation during which the server keeps sending, but too little to get anywhere.
struct TrickleCase
{
    const char *name;
    const char *mode;
    // The folder comes with its closing separator, as the download row appends the file name
    // directly.
    std::function<void(FtpClient &, const QString &folder)> operation;
    QString lastStatus; // the last status before the error event
};

void PrintTo(const TrickleCase &c, std::ostream *out)
{
    *out << c.name;
}

class FtpTrickle : public FtpBadServerTest, public ::testing::WithParamInterface<TrickleCase>
{
};

// A server that keeps a trickle going is timed out all the same: bytes that never complete a reply
// are no answer, and a transfer below the floor is no progress.
TEST_P(FtpTrickle, IsTimedOut)
{
    const TrickleCase &c = GetParam();
    startServer(QString::fromLatin1(c.mode));
    m_client.connectToServer();
    // Set after connecting, so that the login keeps the 20 seconds of SetUp() and only the
    // operation runs under the short limit.
    m_client.setTimeOuts(timeOutsOf(std::chrono::milliseconds(300)));
    m_events.takeNew();
    QElapsedTimer clock;
    clock.start();
    const QString error = errorOf([&] { c.operation(m_client, m_folder.local()); });
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(error, u"Connection timed out"_s);
    const QStringList events = m_events.takeNew();
    // Looks at the event just before the error. Without an error event the index would be -2,
    // value() would give an empty string and the comparison would fail.
    EXPECT_EQ(events.value(events.indexOf(u"<error %1: %2>"_s.arg(ETIMEDOUT).arg(error)) - 1), c.lastStatus);
    EXPECT_FALSE(m_client.isConnected());
    // Has a meaning for the download row; the other one writes no file.
    EXPECT_FALSE(QFileInfo::exists(m_folder.local(u"drip.bin"_s)));
}

INSTANTIATE_TEST_SUITE_P(Servers, FtpTrickle,
    ::testing::Values(TrickleCase { "reply", "drip-replies",
                          [](FtpClient &client, const QString &) { client.changeDirectory(u"BD"_s); }, u"CWD BD"_s },
        TrickleCase { "download", "plain",
            [](FtpClient &client, const QString &folder) { client.download(u"drip.bin"_s, folder + u"drip.bin"_s); },
            u"150 Opening BINARY mode data connection for drip.bin (100000 bytes)."_s }),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(FtpBadServerTest, ServerThatClosesIsANetworkError)
{
    startServer(u"close-after-login"_s);
    m_client.connectToServer();
    m_events.takeNew();
    EXPECT_EQ(errorOf([&] { m_client.download(u"Mask.txt"_s, m_folder.local(u"Mask.txt"_s)); }),
        u"Connection closed by the server"_s);
    // No RETR is expected among the events, only the network error and the failure of the
    // transfer.
    EXPECT_EQ(m_events.takeNew(),
        (QStringList { u"<error %1: Connection closed by the server>"_s.arg(ECONNRESET), u"<failure>"_s }));
    EXPECT_FALSE(m_client.isConnected());
    // The next command is refused by the client itself, with a text of its own rather than another
    // network error.
    EXPECT_EQ(errorOf([&] { m_client.changeDirectory(u"BD"_s); }), u"Not Connected"_s);
}

// The cancel button pressed while the client waits for an answer that does not come.
TEST_F(FtpBadServerTest, DisconnectFromASlotEndsTheWaitAtOnce)
{
    startServer(u"silent-after-login"_s);
    m_client.connectToServer();
    m_events.takeNew();
    QElapsedTimer clock;
    clock.start();
    {
        // The call runs in a second thread while this one is blocked in changeDirectory(). The end
        // of the scope joins that thread, so the checks below run after the cancel is complete.
        const CallLater cancel(std::chrono::milliseconds(100), [this] {
            m_client.abort(); // no transfer: nothing
            m_client.disconnect();
        });
        EXPECT_EQ(errorOf([&] { m_client.changeDirectory(u"BD"_s); }), u"Disconnected"_s);
    }
    // The time-out is still the 20 seconds of SetUp(), so ending within 10 shows that the cancel
    // ended the wait.
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_FALSE(m_client.isConnected());
    // Cancelling is no fault: QUIT is reported, but neither an error nor a failure event.
    EXPECT_EQ(m_events.takeNew(), (QStringList { u"CWD BD"_s, u"QUIT"_s }));
    m_client.connectToServer();
    EXPECT_TRUE(m_client.isConnected());
}

TEST_F(FtpBadServerTest, AbortWhileTheDataStalls)
{
    startServer(u"plain"_s);
    m_client.connectToServer();
    {
        const CallLater cancel(std::chrono::milliseconds(100), [this] { m_client.abort(); });
        // The transfer stalls after 500 of 1000 bytes, so abort() meets a client that is waiting
        // for data, and its own text becomes the error.
        EXPECT_EQ(
            errorOf([&] { m_client.download(u"stall.bin"_s, m_folder.local(u"stall.bin"_s)); }), u"Transfer aborted"_s);
    }
    // The counters keep the state of the aborted transfer, so a caller can still read how far it
    // got.
    EXPECT_EQ(m_client.bytesReceived(), 500);
    EXPECT_EQ(m_client.bytesTotal(), 1000);
    // An abort also gives up the connection, which is why the test connects again before the next
    // download.
    EXPECT_FALSE(m_client.isConnected());
    EXPECT_FALSE(QFileInfo::exists(m_folder.local(u"stall.bin"_s)));
    m_client.connectToServer();
    m_client.download(u"Mask.txt"_s, m_folder.local(u"Mask.txt"_s));
    m_client.disconnect();
}

} // namespace
