/*
 * Drives FtpClient through logins, listings, transfers and cancelled runs against a pyftpdlib
 * process, or against no server at all. A test usually lays out files in the served root, starts
 * the server, connects the client and then compares three records: the bytes that ended up on
 * either side, the client's events in m_events, and the commands the server logged in m_folder.
 * Errors are compared as the text errorOf gives back. The event log grows over the whole test,
 * while takeNew() hands out what came since its last call, so a takeNew() right before an
 * operation makes the next one show that operation alone.
 */
#include "sync/FtpClient.h"
#include "CallLater.h"
#include "FtpTestSupport.h"
#include "PeerProcess.h"
#include "QtPrinters.h"
#include "TimeOuts.h"
#include "platform/Cp1251.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <ostream>

using namespace Qt::Literals::StringLiterals;

namespace {

// The server is started with the same pair that the client logs in with. The lists of expected
// commands spell the name out as "USER grumbex", so the two must change together.
const QString user = u"grumbex"_s;
const QString password = u"s3cret-word"_s;

// The client against a real pyftpdlib serving a temporary root.
class FtpClientTest : public ::testing::Test
{
protected:
    // Host and port stay unset here, and MissingHostOrPortFailsAtOnce relies on that for its first
    // attempt. Tests that want a server get both from startServer().
    void SetUp() override
    {
        m_client.setTimeOuts(timeOutsOf(std::chrono::seconds(20)));
        m_client.setUserId(user);
        m_client.setPassword(password);
    }

    // Starts the server on the test's root and points the client at the port the process reports,
    // so it has to come before connectToServer(). The options are appended after the fixed
    // arguments. Files can be put into the root before or after the start, and the tests do both.
    void startServer(const QStringList &options = {})
    {
        m_server = std::make_unique<PeerProcess>(peerScript(u"ftp_server.py"_s),
            QStringList { m_folder.root(), m_folder.logPath(), u"--user"_s, user, u"--password"_s, password }
                + options);
        m_client.setHost(u"127.0.0.1"_s);
        m_client.setPort(m_server->port());
    }

    // The order of these members matters. m_events is built on m_client and needs it to exist, and
    // since destruction runs in reverse, the server process object goes first, while the client
    // and the folder with its root and log are still there.
    FtpTestFolder m_folder;
    FtpClient m_client;
    FtpEvents m_events { m_client };
    std::unique_ptr<PeerProcess> m_server;
};

// One whole session in order: login, transfer type, listing, download, two appends, a subfolder
// with its own transfers, and the goodbye. The later checks of the command list and the event log
// depend on this exact sequence, so a step added here must be added there too.
TEST_F(FtpClientTest, SessionOfTheSynchronisation)
{
    // Contents are compared as Windows-1251 bytes, with Cyrillic letters and a long dash among
    // them, so a transfer that converted text or line ends on its way would show up as a
    // difference.
    const QByteArray mask = Cp1251::encode(u"%1, ты %5 %6!\r\n%0 — %7 %6.\r\n");
    const QByteArray base = Cp1251::encode(u"Ругательная база\r\n11слово\r\n");
    QDir().mkpath(m_folder.root(u"BD"_s));
    FtpTestFolder::write(m_folder.root(u"Mask.txt"_s), mask);
    FtpTestFolder::write(m_folder.root(u"BD/База.txt"_s), base);
    FtpTestFolder::write(m_folder.local(u"profile.lst"_s), "--==#{[1234567890987654321]}#==--\r\n");
    FtpTestFolder::write(m_folder.local(u"Своя.txt"_s), base + "22tail\r\n");
    startServer();

    m_client.connectToServer();
    EXPECT_TRUE(m_client.isConnected());
    m_client.setTransferType();
    const FtpListing &root = m_client.list();
    // The first list() has asked for the system type by itself. The command list below holds one
    // "SYST" for two listings, so the answer is kept for the rest of the connection.
    EXPECT_EQ(m_client.systemType(), u"UNIX Type: L8"_s);
    ASSERT_EQ(root.count(), 2);
    // The folder is "BD" and the file "Mask.txt" on the server, while the lookups use "bd" and
    // "MASK.TXT": indexOf has to ignore case.
    EXPECT_TRUE(root.isFolder(root.indexOf(u"bd"_s)));
    const qsizetype maskEntry = root.indexOf(u"MASK.TXT"_s);
    ASSERT_GE(maskEntry, 0);
    EXPECT_FALSE(root.isFolder(maskEntry));
    EXPECT_EQ(root.sizes[maskEntry], QString::number(mask.size()));
    // Compares addresses, not contents: list() hands out the client's own listing, the one
    // listing() gives as well, and no copy of it.
    EXPECT_EQ(&m_client.listing(), &root);

    m_client.download(u"Mask.txt"_s, m_folder.local(u"Mask.txt"_s));
    EXPECT_EQ(FtpTestFolder::read(m_folder.local(u"Mask.txt"_s)), mask);
    EXPECT_EQ(m_client.bytesReceived(), mask.size());
    EXPECT_EQ(m_client.bytesTotal(), 0); // pyftpdlib announces no size

    // The first append finds no such file on the server and has to create it; the second adds to
    // it, so the line ends up there twice.
    m_client.appendUpload(m_folder.local(u"profile.lst"_s), u"GXusers.lst"_s);
    m_client.appendUpload(m_folder.local(u"profile.lst"_s), u"GXusers.lst"_s);
    EXPECT_EQ(FtpTestFolder::read(m_folder.root(u"GXusers.lst"_s)),
        "--==#{[1234567890987654321]}#==--\r\n--==#{[1234567890987654321]}#==--\r\n");

    m_client.changeDirectory(u"BD"_s);
    const FtpListing &bases = m_client.list();
    ASSERT_EQ(bases.count(), 1);
    EXPECT_EQ(bases.names[0], u"База.txt"_s);
    m_client.download(bases.names[0], m_folder.local(u"База.txt"_s));
    EXPECT_EQ(FtpTestFolder::read(m_folder.local(u"База.txt"_s)), base);
    // The base is 27 bytes, 18 for the first line and 9 for the second with their line ends, and
    // "22tail" with its line end adds 8. The server must therefore see "ALLO 35", and the upload
    // below must count 35 bytes both as total and as sent.
    m_client.allocate(base.size() + 8);
    m_client.upload(m_folder.local(u"Своя.txt"_s), u"Своя.txt"_s);
    EXPECT_EQ(FtpTestFolder::read(m_folder.root(u"BD/Своя.txt"_s)), base + "22tail\r\n");
    // An upload knows its total from the local file, unlike the download above, whose total stayed
    // 0.
    EXPECT_EQ(m_client.bytesTotal(), base.size() + 8);
    EXPECT_EQ(m_client.bytesSent(), base.size() + 8);
    m_client.makeDirectory(u"Новая"_s);
    EXPECT_TRUE(QFileInfo(m_folder.root(u"BD/Новая"_s)).isDir());
    m_client.changeDirectory(u".."_s);
    m_client.disconnect();
    EXPECT_FALSE(m_client.isConnected());

    // What the server saw. Each listing or transfer has a "PORT" of its own right before it, for a
    // data connection serves one transfer, and the log shows neither the port's numbers nor the
    // password.
    EXPECT_EQ(m_folder.commands(),
        (QStringList { u"USER grumbex"_s, u"PASS ***"_s, u"TYPE L 8"_s, u"SYST"_s, u"PORT"_s, u"LIST"_s, u"PORT"_s,
            u"RETR Mask.txt"_s, u"PORT"_s, u"APPE GXusers.lst"_s, u"PORT"_s, u"APPE GXusers.lst"_s, u"CWD BD"_s,
            u"PORT"_s, u"LIST"_s, u"PORT"_s, u"RETR База.txt"_s, u"ALLO %1"_s.arg(base.size() + 8), u"PORT"_s,
            u"STOR Своя.txt"_s, u"MKD Новая"_s, u"CWD .."_s, u"QUIT"_s }));

    // Every command as sent but the data port, the password left out, each reply line, and the
    // byte count of each download.
    const QStringList &log = m_events.log;
    EXPECT_EQ(log.first(), u"220 Grumbex test server ready."_s);
    EXPECT_EQ(log.mid(1, 4),
        (QStringList {
            u"USER grumbex"_s, u"331 Username ok, send password."_s, u"PASS "_s, u"230 Login successful."_s }));
    // Events in angle brackets stand for the client's signals of trouble, such as "<failure>" and
    // "<error ...>". A session that went well has none of them.
    for (const QString &event : log) {
        EXPECT_FALSE(event.contains(password)) << event.toStdString();
        EXPECT_FALSE(event.startsWith(u"PORT"_s)) << event.toStdString();
        EXPECT_FALSE(event.startsWith(u'<')) << event.toStdString();
    }
    // Only "LIST" was sent twice among these, once in the root and once in "BD". The append is
    // counted apart, as it too went out twice.
    for (const QString &command :
        { u"TYPE L 8"_s, u"SYST"_s, u"LIST"_s, u"RETR Mask.txt"_s, u"CWD BD"_s, u"RETR База.txt"_s,
            u"ALLO %1"_s.arg(base.size() + 8), u"STOR Своя.txt"_s, u"MKD Новая"_s, u"CWD .."_s, u"QUIT"_s })
        EXPECT_EQ(log.count(command), command == u"LIST"_s ? 2 : 1) << command.toStdString();
    EXPECT_EQ(log.count(u"APPE GXusers.lst"_s), 2);
    EXPECT_EQ(log.count(u"Received %1 Bytes"_s.arg(mask.size())), 1);
    EXPECT_EQ(log.count(u"Received %1 Bytes"_s.arg(base.size())), 1);
    EXPECT_EQ(log.count(u"257 \"/BD/Новая\" directory created."_s), 1);
    EXPECT_EQ(log.last(), u"221 Goodbye."_s);
    // The byte count is told directly after the server's 226, so a listener that sees "Received"
    // knows that the server has confirmed the end of the transfer.
    const qsizetype received = log.indexOf(u"Received %1 Bytes"_s.arg(mask.size()));
    EXPECT_TRUE(log[received - 1].startsWith(u"226 "_s)) << log[received - 1].toStdString();
}

TEST_F(FtpClientTest, LargeFilesStreamInBlocks)
{
    // 3 MiB and 123 bytes make 48 full blocks of 64 KiB and a short rest. A size that is no
    // multiple of the block also exercises the last, partly filled one.
    const QByteArray data = patternBytes(3 * 1024 * 1024 + 123);
    FtpTestFolder::write(m_folder.root(u"big.bin"_s), data);
    FtpTestFolder::write(m_folder.local(u"up.bin"_s), data);
    startServer();
    m_client.setBlockSize(64 * 1024);
    m_client.connectToServer();
    m_client.setTransferType();

    m_client.download(u"big.bin"_s, m_folder.local(u"down.bin"_s));
    // Compared inside EXPECT_TRUE so that a difference does not print both arrays of 3 MB.
    EXPECT_TRUE(FtpTestFolder::read(m_folder.local(u"down.bin"_s)) == data);
    // receivedAtPacket holds the running count at each packet. 3145851 / 65536 gives 48, the
    // fewest steps possible when no packet exceeds a block. There may be more, because a read can
    // return less than a full block.
    ASSERT_GE(m_events.receivedAtPacket.size(), data.size() / m_client.blockSize());
    // The difference of two neighbours is the size of one packet. It must be above zero, so no
    // packet is told without progress, and never above the block size.
    for (qsizetype i = 1; i < m_events.receivedAtPacket.size(); ++i) {
        const qint64 block = m_events.receivedAtPacket[i] - m_events.receivedAtPacket[i - 1];
        EXPECT_TRUE(block > 0 && block <= m_client.blockSize()) << i << ": " << block;
    }
    EXPECT_EQ(m_events.receivedAtPacket.last(), data.size());

    m_client.upload(m_folder.local(u"up.bin"_s), u"up.bin"_s);
    EXPECT_TRUE(FtpTestFolder::read(m_folder.root(u"up.bin"_s)) == data);
    // With at least two packets the loop below has something to compare. For uploads only the rise
    // of the counter and its final value are fixed, not the size of a step.
    ASSERT_GE(m_events.sentAtPacket.size(), 2);
    for (qsizetype i = 1; i < m_events.sentAtPacket.size(); ++i)
        EXPECT_GT(m_events.sentAtPacket[i], m_events.sentAtPacket[i - 1]) << i;
    EXPECT_EQ(m_events.sentAtPacket.last(), data.size());
    EXPECT_EQ(m_events.totalAtLastPacket, data.size());
    // The upload must leave the received count of the last download packet as the final entry, so
    // the two directions do not mix in the record.
    EXPECT_TRUE(m_events.receivedAtPacket.last() == data.size());
    m_client.disconnect();
}

// With no data at all, the file must still come into being on the receiving side, and the download
// still tells its count, "Received 0 Bytes".
TEST_F(FtpClientTest, EmptyFilesGoBothWays)
{
    FtpTestFolder::write(m_folder.root(u"empty.txt"_s), {});
    FtpTestFolder::write(m_folder.local(u"nothing.txt"_s), {});
    startServer();
    m_client.connectToServer();
    m_client.download(u"empty.txt"_s, m_folder.local(u"empty.txt"_s));
    EXPECT_TRUE(QFileInfo::exists(m_folder.local(u"empty.txt"_s)));
    EXPECT_EQ(QFileInfo(m_folder.local(u"empty.txt"_s)).size(), 0);
    m_client.upload(m_folder.local(u"nothing.txt"_s), u"nothing.txt"_s);
    EXPECT_TRUE(QFileInfo::exists(m_folder.root(u"nothing.txt"_s)));
    EXPECT_EQ(m_events.log.count(u"Received 0 Bytes"_s), 1);
    m_client.disconnect();
}

// One row of the refusal table: an operation that the server turns down, the reply expected both
// as the error and among the events, and the number of "<failure>" events that go with it.
struct RefusalCase
{
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // letters, digits and underscores, as GoogleTest demands.
    const char *name;
    std::function<void(FtpClient &, const FtpTestFolder &)> operation;
    QString reply;
    // A refusal by the server gives one failure, and download() and upload() add one of their own,
    // which makes 2 for "RETR" and "STOR" but 1 for "APPE", "CWD" and "MKD". Where nothing was
    // sent, as in LocalFilesThatCannotBeUsed, the first one drops out and the counts are 1 and 0.
    int failures;
};

// GoogleTest finds this function by the argument's type and prints the row's name in its messages
// instead of a dump of the bytes.
void PrintTo(const RefusalCase &c, std::ostream *out)
{
    *out << c.name;
}

class FtpClientRefusals : public FtpClientTest, public ::testing::WithParamInterface<RefusalCase>
{
};

// A refused command ends with the server's text after its events; the connection stays usable.
TEST_P(FtpClientRefusals, EndWithTheServersText)
{
    const RefusalCase &c = GetParam();
    // The file has to exist locally, or the two upload rows would fail while opening it and never
    // reach the server.
    FtpTestFolder::write(m_folder.local(u"here.txt"_s), "here");
    startServer();
    m_client.connectToServer();
    // Drops the events of the login, so that the counts below concern the refused operation alone.
    m_events.takeNew();

    EXPECT_EQ(errorOf([&] { c.operation(m_client, m_folder); }), c.reply);
    const QStringList events = m_events.takeNew();
    EXPECT_EQ(events.count(u"<failure>"_s), c.failures) << events.join(u'|').toStdString();
    EXPECT_EQ(events.count(u"<unsupported>"_s), 0);
    EXPECT_TRUE(events.contains(c.reply)) << events.join(u'|').toStdString();
    // The failure comes straight after the server's reply, with nothing in between: a listener has
    // already been given the reason when it hears of the failure.
    EXPECT_EQ(events.indexOf(u"<failure>"_s), events.indexOf(c.reply) + 1);
    EXPECT_TRUE(m_client.isConnected());
    // A reply left unread would be taken for the answer to the next command. A listing that works
    // shows that the control connection is still in step.
    m_client.list();
    m_client.disconnect();
}

INSTANTIATE_TEST_SUITE_P(Pyftpdlib, FtpClientRefusals,
    ::testing::Values(RefusalCase { "retr_missing",
                          [](FtpClient &client, const FtpTestFolder &folder) {
                              client.download(u"missing.txt"_s, folder.local(u"missing.txt"_s));
                          },
                          u"550 No such file or directory."_s, 2 },
        RefusalCase { "stor_into_missing_folder",
            [](FtpClient &client, const FtpTestFolder &folder) {
                client.upload(folder.local(u"here.txt"_s), u"nowhere/here.txt"_s);
            },
            u"550 No such file or directory."_s, 2 },
        RefusalCase { "appe_into_missing_folder",
            [](FtpClient &client, const FtpTestFolder &folder) {
                client.appendUpload(folder.local(u"here.txt"_s), u"nowhere/here.txt"_s);
            },
            u"550 No such file or directory."_s, 1 },
        RefusalCase { "cwd_missing",
            [](FtpClient &client, const FtpTestFolder &) { client.changeDirectory(u"nowhere"_s); },
            u"550 No such file or directory."_s, 1 },
        RefusalCase { "mkd_existing",
            [](FtpClient &client, const FtpTestFolder &) {
                // The first call succeeds and makes the folder the second one then collides with.
                // Its events are in the same batch, but it adds no failure, so the expected count
                // stays 1.
                client.makeDirectory(u"Новая"_s);
                client.makeDirectory(u"Новая"_s);
            },
            u"550 File exists."_s, 1 }),
    [](const auto &row) { return std::string(row.param.name); });

// A download must replace the local file completely or not touch it. Both values of Keeping have
// to give the same visible result, in failure and in success.
TEST_F(FtpClientTest, FailedDownloadLeavesTheLocalFileAsItWas)
{
    FtpTestFolder::write(m_folder.local(u"Mask.txt"_s), "the good copy");
    FtpTestFolder::write(m_folder.root(u"Longer.txt"_s), "longer than expected");
    startServer();
    for (const FtpClient::Keeping keeping : { FtpClient::Keeping::Synced, FtpClient::Keeping::Unsynced }) {
        // A file the server lacks, and one longer than its listed size.
        for (const auto &[remote, size] :
            { std::pair(u"Mask.txt"_s, qint64(-1)), std::pair(u"Longer.txt"_s, qint64(6)) }) {
            // The first of the two failures is a plain refusal, after which the connection goes
            // on. The test leaves open what a file longer than announced does to the connection,
            // so it logs in again only where that is needed.
            if (!m_client.isConnected())
                m_client.connectToServer();
            EXPECT_FALSE(
                errorOf([&] { m_client.download(remote, m_folder.local(u"Mask.txt"_s), size, keeping); }).isEmpty());
            EXPECT_EQ(FtpTestFolder::read(m_folder.local(u"Mask.txt"_s)), "the good copy");
            // Nothing half-written may stay beside the old file. QDir::Hidden is needed, as a
            // partial file with a leading dot would otherwise not be listed.
            EXPECT_EQ(QDir(m_folder.local()).entryList(QDir::Files | QDir::Hidden), QStringList { u"Mask.txt"_s });
        }
    }
    // Whole, it replaces the file either way.
    for (const FtpClient::Keeping keeping : { FtpClient::Keeping::Synced, FtpClient::Keeping::Unsynced }) {
        FtpTestFolder::write(m_folder.local(u"Mask.txt"_s), "the old copy");
        if (!m_client.isConnected())
            m_client.connectToServer();
        // "longer than expected" has 20 bytes. The same file failed above with an announced size
        // of 6, so here only the right size makes the difference.
        m_client.download(u"Longer.txt"_s, m_folder.local(u"Mask.txt"_s), 20, keeping);
        EXPECT_EQ(FtpTestFolder::read(m_folder.local(u"Mask.txt"_s)), "longer than expected");
        EXPECT_EQ(QDir(m_folder.local()).entryList(QDir::Files | QDir::Hidden), QStringList { u"Mask.txt"_s });
        // With the permissions of any new file.
        QFile fresh(m_folder.local(u"fresh"_s));
        // Temporary files are commonly created for their owner alone, and a rename would carry
        // that over to the target. Comparing with a file created here and now takes the process's
        // umask into account, where fixed permissions would not.
        ASSERT_TRUE(fresh.open(QIODevice::WriteOnly));
        EXPECT_EQ(QFileInfo(m_folder.local(u"Mask.txt"_s)).permissions(), fresh.permissions());
        // Has to be gone before the next round, whose check of the folder accepts "Mask.txt" and
        // nothing else.
        ASSERT_TRUE(fresh.remove());
    }
    m_client.disconnect();
}

// The local file is opened before anything is sent: the server's log at the end holds only the
// login and "QUIT", though three transfers were tried. upload() and download() tell a failure for
// it, appendUpload() only throws.
TEST_F(FtpClientTest, LocalFilesThatCannotBeUsed)
{
    startServer();
    m_client.connectToServer();
    m_events.takeNew();
    const QString missing = m_folder.local(u"missing.txt"_s);
    EXPECT_EQ(errorOf([&] { m_client.upload(missing, u"x.txt"_s); }), u"Cannot open file %1"_s.arg(missing));
    EXPECT_EQ(m_events.takeNew(), QStringList { u"<failure>"_s });
    EXPECT_EQ(errorOf([&] { m_client.appendUpload(missing, u"x.txt"_s); }), u"Cannot open file %1"_s.arg(missing));
    EXPECT_TRUE(m_events.takeNew().isEmpty());
    // The parent folders do not exist, and the client does not make them. "x.txt" is missing on
    // the server as well, yet the error names the local file, because that one is tried first.
    const QString unwritable = m_folder.local(u"no/such/folder/x.txt"_s);
    EXPECT_EQ(errorOf([&] { m_client.download(u"x.txt"_s, unwritable); }), u"Cannot create file %1"_s.arg(unwritable));
    EXPECT_EQ(m_events.takeNew(), QStringList { u"<failure>"_s });
    EXPECT_TRUE(m_client.isConnected());
    m_client.disconnect();
    EXPECT_EQ(m_folder.commands(), (QStringList { u"USER grumbex"_s, u"PASS ***"_s, u"QUIT"_s }));
}

// A command on the control connection ends at its line break, so "CWD a", a break and "DELE
// Mask.txt" would arrive as two commands. Such a name is refused before anything is written, for a
// bare line feed too, and the connection is none the worse for it.
TEST_F(FtpClientTest, NamesThatWouldEndTheCommandAreNotSent)
{
    startServer();
    m_client.connectToServer();
    for (const QString &name : { u"a\r\nDELE Mask.txt"_s, u"a\nRMD BD"_s })
        EXPECT_FALSE(errorOf([&] { m_client.changeDirectory(name); }).isEmpty());
    EXPECT_FALSE(errorOf([&] { m_client.download(u"x\r\nQUIT"_s, m_folder.local(u"x"_s)); }).isEmpty());
    EXPECT_TRUE(m_client.isConnected());
    m_client.disconnect();
    EXPECT_EQ(m_folder.commands(), (QStringList { u"USER grumbex"_s, u"PASS ***"_s, u"QUIT"_s }));
}

// No server is started here. Each operation must stop at the missing connection with the same
// text, and the number beside it says how many "<failure>" events it gives: 1 for download() and
// upload(), 0 for the others.
TEST_F(FtpClientTest, EveryOperationButConnectNeedsAConnection)
{
    const QString file = m_folder.local(u"f.txt"_s);
    FtpTestFolder::write(file, "f");
    const QList<std::pair<std::function<void()>, int>> operations = {
        { [&] { m_client.setTransferType(); }, 0 },
        { [&] { m_client.changeDirectory(u"BD"_s); }, 0 },
        { [&] { m_client.makeDirectory(u"BD"_s); }, 0 },
        { [&] { m_client.list(); }, 0 },
        { [&] { m_client.download(u"f.txt"_s, file); }, 1 },
        { [&] { m_client.allocate(1); }, 0 },
        { [&] { m_client.upload(file, u"f.txt"_s); }, 1 },
        { [&] { m_client.appendUpload(file, u"f.txt"_s); }, 0 },
        { [&] { m_client.reinitialize(); }, 0 },
    };
    for (const auto &[operation, failures] : operations) {
        EXPECT_EQ(errorOf(operation), u"Not Connected"_s);
        EXPECT_EQ(m_events.takeNew(), QStringList(failures, u"<failure>"_s));
    }
    // These two are allowed without a connection and do nothing. The total of 2 failures below is
    // that of the loop, as the log keeps events that takeNew() has already handed out.
    m_client.disconnect();
    m_client.abort();
    EXPECT_TRUE(m_events.log.count(u"<failure>"_s) == 2);
    // The refused download had this very file as its target, so the connection must be checked
    // before the file is opened for writing.
    EXPECT_EQ(FtpTestFolder::read(file), "f");
}

// The server keeps the right password it was started with; only the client's is changed. A failed
// login has to close the connection itself and leave the client ready to log in anew with other
// credentials.
TEST_F(FtpClientTest, WrongPasswordEndsTheConnectionAndALaterLoginWorks)
{
    startServer();
    m_client.setPassword(u"wrong"_s);
    EXPECT_EQ(errorOf([&] { m_client.connectToServer(); }), u"530 Authentication failed."_s);
    EXPECT_FALSE(m_client.isConnected());
    // The end is told as "Disconnected" after the server's 530, and there is no "<failure>": that
    // event does not belong to a failed login.
    EXPECT_EQ(m_events.takeNew(),
        (QStringList { u"220 Grumbex test server ready."_s, u"USER grumbex"_s, u"331 Username ok, send password."_s,
            u"PASS "_s, u"530 Authentication failed."_s, u"Disconnected"_s }));
    EXPECT_EQ(errorOf([&] { m_client.list(); }), u"Not Connected"_s);

    m_client.setPassword(password);
    m_client.connectToServer();
    EXPECT_TRUE(m_client.isConnected());
    m_client.disconnect();
}

TEST_F(FtpClientTest, UnreachableServerIsANetworkError)
{
    // Listening without a port number makes the system choose a free one. After close() nothing
    // listens there, so a connection to it is refused at once instead of running into a time-out.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const int port = closed.serverPort();
    closed.close();
    m_client.setHost(u"127.0.0.1"_s);
    m_client.setPort(port);
    EXPECT_EQ(errorOf([&] { m_client.connectToServer(); }), u"Connection refused"_s);
    // The one event of the whole test. It carries the system's error number beside the text, and
    // no failure or "Disconnected" follows, as there never was a connection.
    EXPECT_EQ(m_events.log, QStringList { u"<error %1: Connection refused>"_s.arg(ECONNREFUSED) });
    EXPECT_FALSE(m_client.isConnected());
}

TEST_F(FtpClientTest, MissingHostOrPortFailsAtOnce)
{
    EXPECT_FALSE(errorOf([&] { m_client.connectToServer(); }).isEmpty());
    m_client.setHost(u"127.0.0.1"_s);
    // A port has 16 bits and ends at 65535, so 70000 must be turned down even though the host is
    // set by now.
    m_client.setPort(70000);
    EXPECT_FALSE(errorOf([&] { m_client.connectToServer(); }).isEmpty());
    EXPECT_FALSE(m_client.isConnected());
}

// "REIN" logs the user out but keeps the control connection, so the client has to send name and
// password again on it. The listing afterwards shows that the second login took hold.
TEST_F(FtpClientTest, ReinitializeLogsInOnceMore)
{
    startServer();
    m_client.connectToServer();
    m_client.reinitialize();
    EXPECT_TRUE(m_client.isConnected());
    m_client.list();
    m_client.disconnect();
    EXPECT_EQ(m_folder.commands(),
        (QStringList { u"USER grumbex"_s, u"PASS ***"_s, u"REIN"_s, u"USER grumbex"_s, u"PASS ***"_s, u"SYST"_s,
            u"PORT"_s, u"LIST"_s, u"QUIT"_s }));
}

// A rename goes as one write of both commands; each reply answers its own command, whether the
// server takes the pair or refuses its first half, and the connection goes on in turn.
TEST_F(FtpClientTest, APairOfCommandsGoesAtOnceAndTheRepliesComeInTurn)
{
    FtpTestFolder::write(m_folder.root(u"a.txt"_s), "a");
    startServer();
    m_client.connectToServer();
    // Both replies come back as values, a refusal included: 350 means that the server waits for
    // the second half of the rename, 250 that it is done.
    const auto [named, renamed] = m_client.exchangeBoth("RNFR", u"a.txt"_s, "RNTO", u"b.txt"_s);
    EXPECT_EQ(named.code, 350);
    EXPECT_EQ(renamed.code, 250);
    EXPECT_EQ(FtpTestFolder::read(m_folder.root(u"b.txt"_s)), "a");
    EXPECT_FALSE(QFile::exists(m_folder.root(u"a.txt"_s)));
    // "a.txt" has just been renamed, so "RNFR" gets 550. "RNTO" is already on its way and arrives
    // without a valid first half, which the server answers with 503.
    const auto [missing, refused] = m_client.exchangeBoth("RNFR", u"a.txt"_s, "RNTO", u"c.txt"_s);
    EXPECT_EQ(missing.code, 550);
    EXPECT_EQ(refused.code, 503);
    EXPECT_FALSE(QFile::exists(m_folder.root(u"c.txt"_s)));
    // Shows that both earlier replies were consumed. Had the 503 been left unread, "PWD" would be
    // given that one instead of its own 257.
    EXPECT_EQ(m_client.exchange("PWD").code, 257);
    EXPECT_TRUE(m_client.isConnected());
    m_client.disconnect();
    EXPECT_EQ(m_folder.commands(),
        (QStringList { u"USER grumbex"_s, u"PASS ***"_s, u"RNFR a.txt"_s, u"RNTO b.txt"_s, u"RNFR a.txt"_s,
            u"RNTO c.txt"_s, u"PWD"_s, u"QUIT"_s }));
    EXPECT_EQ(errorOf([&] { m_client.exchangeBoth("RNFR", u"b.txt"_s, "RNTO", u"a.txt"_s); }), u"Not Connected"_s);
}

// A folder entered with its listing's data port and the listing itself (and, on the connection's
// first listing, "SYST"): the server sees the commands one after the other, and a refused folder
// fails as alone, once the other replies and the listing's have come, leaving the connection where
// it was.
TEST_F(FtpClientTest, AFolderIsEnteredTogetherWithItsListing)
{
    QDir().mkpath(m_folder.root(u"BD"_s));
    FtpTestFolder::write(m_folder.root(u"BD/База.txt"_s), "base");
    FtpTestFolder::write(m_folder.root(u"Mask.txt"_s), "mask");
    startServer();
    m_client.connectToServer();
    m_events.takeNew();

    const FtpListing &bases = m_client.changeDirectoryAndList(u"BD"_s);
    ASSERT_EQ(bases.count(), 1);
    EXPECT_EQ(bases.names[0], u"База.txt"_s);
    EXPECT_EQ(m_client.systemType(), u"UNIX Type: L8"_s);
    QStringList events = m_events.takeNew();
    // pyftpdlib answers "PORT" once it has connected, after the preliminary reply to "LIST".
    const auto anyStartsWith = [](const QStringList &lines, const QString &start) {
        return std::any_of(lines.cbegin(), lines.cend(), [&](const QString &line) { return line.startsWith(start); });
    };
    // Three commands and four replies are the least: 250 for the folder, 215 for the system type,
    // 200 for the port and 226 for the end of the listing. Preliminary replies may come on top, so
    // no exact count is asked for.
    ASSERT_GE(events.size(), 7) << events.join(u'|').toStdString();
    EXPECT_EQ(events.mid(0, 3), (QStringList { u"CWD BD"_s, u"SYST"_s, u"LIST"_s }));
    EXPECT_TRUE(events[3].startsWith(u"250 "_s)) << events[3].toStdString();
    EXPECT_TRUE(events[4].startsWith(u"215 "_s)) << events[4].toStdString();
    EXPECT_TRUE(anyStartsWith(events.mid(5), u"200 "_s)) << events.join(u'|').toStdString();
    EXPECT_TRUE(events.last().startsWith(u"226 "_s)) << events.join(u'|').toStdString();

    EXPECT_EQ(errorOf([&] { m_client.changeDirectoryAndList(u"nowhere"_s); }), u"550 No such file or directory."_s);
    events = m_events.takeNew();
    // Two commands, as "SYST" was answered before, then the 550, the port's 200, the listing's 226
    // and the failure make 6.
    ASSERT_GE(events.size(), 6) << events.join(u'|').toStdString();
    EXPECT_EQ(events.mid(0, 3), (QStringList { u"CWD nowhere"_s, u"LIST"_s, u"550 No such file or directory."_s }));
    // The port's reply and the listing of the folder still current, thrown away, before the failure.
    EXPECT_TRUE(anyStartsWith(events.mid(3), u"200 "_s)) << events.join(u'|').toStdString();
    EXPECT_TRUE(events[events.size() - 2].startsWith(u"226 "_s)) << events.join(u'|').toStdString();
    EXPECT_EQ(events.last(), u"<failure>"_s);
    // Still in "BD", and the next command meets its own reply.
    EXPECT_EQ(m_client.list().names, QStringList { u"База.txt"_s });
    m_client.changeDirectory(u".."_s);
    EXPECT_EQ(m_client.changeDirectoryAndList(u"BD"_s).names, QStringList { u"База.txt"_s });
    m_client.disconnect();
    EXPECT_EQ(m_folder.commands(),
        (QStringList { u"USER grumbex"_s, u"PASS ***"_s, u"CWD BD"_s, u"SYST"_s, u"PORT"_s, u"LIST"_s, u"CWD nowhere"_s,
            u"PORT"_s, u"LIST"_s, u"PORT"_s, u"LIST"_s, u"CWD .."_s, u"CWD BD"_s, u"PORT"_s, u"LIST"_s, u"QUIT"_s }));
}

// A last command written with the goodbye: its reply is given whatever it is, and the connection
// ends as with disconnect().
TEST_F(FtpClientTest, ALastCommandGoesWithTheGoodbye)
{
    QDir().mkpath(m_folder.root(u"GXsync.lock"_s));
    startServer();
    m_client.connectToServer();
    EXPECT_EQ(m_client.exchangeAndQuit("RMD", u"GXsync.lock"_s).code, 250);
    EXPECT_FALSE(m_client.isConnected());
    EXPECT_FALSE(QFileInfo::exists(m_folder.root(u"GXsync.lock"_s)));
    m_client.connectToServer();
    m_events.takeNew();
    // The folder is gone since the first round, so the server refuses. That refusal is returned
    // and not thrown; only the missing connection further down is an error.
    EXPECT_EQ(m_client.exchangeAndQuit("RMD", u"GXsync.lock"_s).code, 550);
    EXPECT_FALSE(m_client.isConnected());
    const QStringList events = m_events.takeNew();
    ASSERT_GE(events.size(), 4);
    EXPECT_EQ(events.mid(0, 2), (QStringList { u"RMD GXsync.lock"_s, u"QUIT"_s }));
    EXPECT_TRUE(events[2].startsWith(u"550 "_s)) << events[2].toStdString();
    EXPECT_TRUE(events[3].startsWith(u"221 "_s)) << events[3].toStdString();
    EXPECT_EQ(m_folder.commands(),
        (QStringList { u"USER grumbex"_s, u"PASS ***"_s, u"RMD GXsync.lock"_s, u"QUIT"_s, u"USER grumbex"_s,
            u"PASS ***"_s, u"RMD GXsync.lock"_s, u"QUIT"_s }));
    EXPECT_EQ(errorOf([&] { m_client.exchangeAndQuit("RMD", u"GXsync.lock"_s); }), u"Not Connected"_s);
}

// The transfer type, the listing's data port and the listing go in one write, and so do a command
// and a listing: the command's reply is handed on as soon as it has come, the listing shows what
// the command did, and "SYST" goes with the first listing of the connection only.
TEST_F(FtpClientTest, ACommandAndAListingGoInOneWrite)
{
    QDir().mkpath(m_folder.root(u"BD"_s));
    startServer();
    m_client.connectToServer();
    m_events.takeNew();
    EXPECT_EQ(m_client.setTransferTypeAndList().indexOf(u"BD"_s), 0);
    QStringList events = m_events.takeNew();
    ASSERT_GE(events.size(), 4);
    EXPECT_EQ(events.mid(0, 3), (QStringList { u"TYPE L 8"_s, u"SYST"_s, u"LIST"_s }));
    // The reply to "TYPE". It comes after the three commands in the log, which shows that they
    // were written before any answer was read.
    EXPECT_TRUE(events[3].startsWith(u"200 "_s)) << events[3].toStdString();
    EXPECT_FALSE(m_client.systemType().isEmpty());

    int answered = 0;
    QStringList answeredAfter;
    // Takes the events at the moment of the call, so answeredAfter tells how early it came: the
    // two commands and the 257 are there, and nothing of the listing yet.
    const auto made = [&](const FtpReply &reply) {
        answered = reply.code;
        answeredAfter = m_events.takeNew();
    };
    const FtpListing &root = m_client.commandAndList("MKD", u"GXsync.lock"_s, made);
    EXPECT_EQ(answered, 257);
    ASSERT_EQ(answeredAfter.size(), 3);
    EXPECT_EQ(answeredAfter.mid(0, 2), (QStringList { u"MKD GXsync.lock"_s, u"LIST"_s }));
    EXPECT_TRUE(answeredAfter[2].startsWith(u"257 "_s)) << answeredAfter[2].toStdString();
    EXPECT_GE(root.indexOf(u"GXsync.lock"_s), 0);
    EXPECT_GE(root.indexOf(u"BD"_s), 0);

    // A refused command is handed on as well, and the listing is made all the same.
    EXPECT_EQ(m_client.commandAndList("MKD", u"GXsync.lock"_s, made).indexOf(u"GXsync.lock"_s),
        root.indexOf(u"GXsync.lock"_s));
    EXPECT_EQ(answered, 550);
    m_client.disconnect();
    EXPECT_EQ(m_folder.commands(),
        (QStringList { u"USER grumbex"_s, u"PASS ***"_s, u"TYPE L 8"_s, u"SYST"_s, u"PORT"_s, u"LIST"_s,
            u"MKD GXsync.lock"_s, u"PORT"_s, u"LIST"_s, u"MKD GXsync.lock"_s, u"PORT"_s, u"LIST"_s, u"QUIT"_s }));
}

// The way back to the root written with a last command and the goodbye: the change of folder is
// told before the last command's reply is read, and a refused change fails with the server's answer
// once the goodbye has come.
TEST_F(FtpClientTest, AChangeOfFolderGoesWithALastCommandAndTheGoodbye)
{
    QDir().mkpath(m_folder.root(u"GXsync.lock"_s));
    QDir().mkpath(m_folder.root(u"BD"_s));
    startServer();
    m_client.connectToServer();
    m_client.changeDirectory(u"BD"_s);
    m_events.takeNew();
    QStringList changedAfter;
    // changed and written share one queue of events and each takes what the other has left.
    // written therefore gets the commands alone, and changed only the reply that was read since.
    const auto changed = [&] { changedAfter = m_events.takeNew(); };
    // Called once the three commands are written, before any reply is read.
    QStringList writtenAfter;
    const auto written = [&] { writtenAfter = m_events.takeNew(); };
    // The server works through the three commands in order, so by the time of "RMD" it is back in
    // the root, where the lock folder lies. From "BD" the same name would not be found.
    EXPECT_EQ(m_client.changeDirectoryAndQuitWith(u".."_s, "RMD", u"GXsync.lock"_s, changed, written).code, 250);
    EXPECT_FALSE(m_client.isConnected());
    EXPECT_FALSE(QFileInfo::exists(m_folder.root(u"GXsync.lock"_s)));
    EXPECT_EQ(writtenAfter, (QStringList { u"CWD .."_s, u"RMD GXsync.lock"_s, u"QUIT"_s }));
    ASSERT_EQ(changedAfter.size(), 1);
    EXPECT_TRUE(changedAfter[0].startsWith(u"250 "_s)) << changedAfter[0].toStdString();

    QDir().mkpath(m_folder.root(u"GXsync.lock"_s));
    m_client.connectToServer();
    // A marker that changed would overwrite. It is still there after the refused change, so the
    // callback was not called.
    changedAfter = { u"never"_s };
    const QString error
        = errorOf([&] { m_client.changeDirectoryAndQuitWith(u"nowhere"_s, "RMD", u"GXsync.lock"_s, changed); });
    EXPECT_TRUE(error.startsWith(u"550 "_s)) << error.toStdString();
    EXPECT_EQ(changedAfter, QStringList { u"never"_s });
    EXPECT_FALSE(m_client.isConnected());
    // The last command went all the same, from the folder the server stayed in.
    EXPECT_FALSE(QFileInfo::exists(m_folder.root(u"GXsync.lock"_s)));
    // The first session took 6 commands: "USER", "PASS", "CWD BD", "CWD ..", "RMD" and "QUIT". The
    // second starts after them and has 5, so the third session begins at 11 further down.
    EXPECT_EQ(m_folder.commands().mid(6),
        (QStringList { u"USER grumbex"_s, u"PASS ***"_s, u"CWD nowhere"_s, u"RMD GXsync.lock"_s, u"QUIT"_s }));
    EXPECT_EQ(errorOf([&] { m_client.changeDirectoryAndQuitWith(u".."_s, "RMD", u"GXsync.lock"_s, changed); }),
        u"Not Connected"_s);

    // Without a last command: the change of folder and the goodbye alone, in one write.
    m_client.connectToServer();
    m_client.changeDirectory(u"BD"_s);
    // Clears the refused session's events together with the new login's, or written would pick
    // them all up.
    m_events.takeNew();
    m_client.changeDirectoryAndQuit(u".."_s, changed, written);
    EXPECT_FALSE(m_client.isConnected());
    EXPECT_EQ(writtenAfter, (QStringList { u"CWD .."_s, u"QUIT"_s }));
    ASSERT_EQ(changedAfter.size(), 1);
    EXPECT_TRUE(changedAfter[0].startsWith(u"250 "_s)) << changedAfter[0].toStdString();
    m_client.connectToServer();
    changedAfter = { u"never"_s };
    EXPECT_TRUE(errorOf([&] { m_client.changeDirectoryAndQuit(u"nowhere"_s, changed); }).startsWith(u"550 "_s));
    EXPECT_EQ(changedAfter, QStringList { u"never"_s });
    EXPECT_FALSE(m_client.isConnected());
    EXPECT_EQ(m_folder.commands().mid(11),
        (QStringList { u"USER grumbex"_s, u"PASS ***"_s, u"CWD BD"_s, u"CWD .."_s, u"QUIT"_s, u"USER grumbex"_s,
            u"PASS ***"_s, u"CWD nowhere"_s, u"QUIT"_s }));
}

// An allocation written together with its upload's data port: the server sees the commands of an
// allocation and an upload one after the other, and a local file that cannot be read is allocated
// all the same and goes nowhere, as with the two operations.
TEST_F(FtpClientTest, AnAllocationGoesWithItsUpload)
{
    startServer();
    m_client.connectToServer();
    m_events.takeNew();
    const QString file = m_folder.local(u"f.txt"_s);
    FtpTestFolder::write(file, "five!");
    m_client.allocateAndUpload(5, file, u"f.txt"_s);
    // pyftpdlib answers "ALLO" with 202, meaning that it has no need of the command. That must not
    // count as a failed allocation.
    EXPECT_FALSE(m_client.allocationFailed());
    EXPECT_EQ(FtpTestFolder::read(m_folder.root(u"f.txt"_s)), "five!");
    const QStringList events = m_events.takeNew();
    ASSERT_GE(events.size(), 4);
    EXPECT_EQ(events[0], u"ALLO 5"_s);
    EXPECT_TRUE(events[1].startsWith(u"202 "_s)) << events[1].toStdString();
    const QString missing = m_folder.local(u"missing.txt"_s);
    EXPECT_EQ(
        errorOf([&] { m_client.allocateAndUpload(7, missing, u"g.txt"_s); }), u"Cannot open file %1"_s.arg(missing));
    // The error came from the local file, after the server had answered "ALLO 7". A caller can
    // tell the two apart by this flag, and the server's log shows no "PORT" or "STOR" for the
    // second file.
    EXPECT_FALSE(m_client.allocationFailed());
    EXPECT_EQ(m_events.takeNew().filter(u"<"_s), QStringList { u"<failure>"_s });
    EXPECT_TRUE(m_client.isConnected());
    m_client.disconnect();
    EXPECT_EQ(m_folder.commands(),
        (QStringList {
            u"USER grumbex"_s, u"PASS ***"_s, u"ALLO 5"_s, u"PORT"_s, u"STOR f.txt"_s, u"ALLO 7"_s, u"QUIT"_s }));
}

TEST_F(FtpClientTest, ConnectingAgainClosesTheOldConnection)
{
    startServer();
    m_client.connectToServer();
    m_client.list();
    // Called while still logged in: the old connection gets its "QUIT" before the new login
    // starts, as the server's list shows.
    m_client.connectToServer();
    m_client.list();
    m_client.disconnect();
    // SYST is asked on each connection.
    EXPECT_EQ(m_folder.commands(),
        (QStringList { u"USER grumbex"_s, u"PASS ***"_s, u"SYST"_s, u"PORT"_s, u"LIST"_s, u"QUIT"_s, u"USER grumbex"_s,
            u"PASS ***"_s, u"SYST"_s, u"PORT"_s, u"LIST"_s, u"QUIT"_s }));
}

// The cancel button: abort and disconnect from a slot while a large download runs.
TEST_F(FtpClientTest, AbortDuringALargeDownload)
{
    const QByteArray data = patternBytes(8 * 1024 * 1024);
    FtpTestFolder::write(m_folder.root(u"big.bin"_s), data);
    FtpTestFolder::write(m_folder.local(u"big.bin"_s), "old copy");
    // The throttle keeps the 8 MiB under way when the cancel comes after 500 ms. Over an
    // unhindered local connection they might already be through.
    startServer({ u"--throttle"_s, QString::number(1024 * 1024) });
    m_client.connectToServer();
    m_client.setTransferType();
    m_events.takeNew();

    // Pressed in the window while the run's thread is in the middle of the download.
    std::atomic<bool> started = false;
    QObject::connect(&m_client, &FtpClient::packetReceived, &m_client, [&] { started = true; });
    {
        const CallLater cancel(std::chrono::milliseconds(500), [&] {
            m_client.abort();
            m_client.disconnect();
        });
        EXPECT_EQ(
            errorOf([&] { m_client.download(u"big.bin"_s, m_folder.local(u"big.bin"_s)); }), u"Transfer aborted"_s);
    }
    EXPECT_TRUE(started);
    // The count stays readable after the abort and tells how far the transfer came: more than
    // nothing and less than the whole 8388608 bytes.
    EXPECT_GT(m_client.bytesReceived(), 0);
    EXPECT_LT(m_client.bytesReceived(), data.size());
    EXPECT_FALSE(m_client.isConnected());
    EXPECT_FALSE(m_client.isBusy());
    const QStringList events = m_events.takeNew();
    EXPECT_EQ(events.last(), u"<failure>"_s);
    // One failure, from download() itself. A download refused by the server gives two, but here no
    // reply of the server was the cause.
    EXPECT_EQ(events.count(u"<failure>"_s), 1);
    EXPECT_FALSE(events.contains(u"Received"_s));
    EXPECT_EQ(FtpTestFolder::read(m_folder.local(u"big.bin"_s)), "old copy");
    EXPECT_EQ(QDir(m_folder.local()).entryList(QDir::Files | QDir::Hidden), QStringList { u"big.bin"_s });

    // Both are repeated on a connection that has already ended and must do nothing. The same
    // client then logs in again as usual.
    m_client.disconnect();
    m_client.abort();
    m_client.connectToServer();
    EXPECT_EQ(m_client.list().count(), 1);
    m_client.disconnect();
}

TEST_F(FtpClientTest, AbortDuringAnUpload)
{
    FtpTestFolder::write(m_folder.local(u"big.bin"_s), patternBytes(8 * 1024 * 1024));
    startServer({ u"--throttle"_s, QString::number(1024 * 1024) });
    m_client.connectToServer();
    // Aborts from inside the upload's own signal, in the middle of its sending loop. No
    // disconnect() follows, so it is abort() alone that ends the connection here.
    QObject::connect(&m_client, &FtpClient::packetSent, &m_client, [&] { m_client.abort(); });
    EXPECT_EQ(errorOf([&] { m_client.upload(m_folder.local(u"big.bin"_s), u"big.bin"_s); }), u"Transfer aborted"_s);
    EXPECT_FALSE(m_client.isConnected());
    m_client.connectToServer();
    m_client.disconnect();
}

TEST_F(FtpClientTest, CallsDuringAWaitFailAtOnce)
{
    startServer();
    // A slot of the client's events calls it again during the login.
    QStringList nested;
    QObject::connect(&m_client, &FtpClient::status, &m_client, [&](const QString &status) {
        // The 331 comes once, between name and password, while the login is waiting. The filter
        // keeps the slot from answering other status lines, so nested gets exactly three entries.
        if (!status.startsWith(u"331"_s))
            return;
        nested << (m_client.isBusy() ? u"busy"_s : u"idle"_s);
        nested << errorOf([&] { m_client.list(); });
        nested << errorOf([&] { m_client.connectToServer(); });
        m_client.abort(); // no transfer: nothing happens
    });
    m_client.connectToServer();
    EXPECT_EQ(nested.size(), 3);
    EXPECT_EQ(nested[0], u"busy"_s);
    // Both calls are turned down for the same reason and with the same text, which is left open
    // here beyond not being empty.
    EXPECT_EQ(nested[1], nested[2]);
    EXPECT_FALSE(nested[1].isEmpty());
    // The refused inner calls must not disturb the login they interrupted: it runs to its end, and
    // a listing works afterwards.
    EXPECT_TRUE(m_client.isConnected());
    m_client.list();
    m_client.disconnect();
}

} // namespace
