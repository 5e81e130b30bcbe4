#include "sync/SyncRun.h"
#include "FtpTestSupport.h"
#include "PeerProcess.h"
#include "QtPrinters.h"
#include "TestFolder.h"
#include "TimeOuts.h"
#include "platform/Cp1251.h"
#include "platform/InstallSettings.h"
#include "platform/ProgramFolder.h"
#include "platform/SettingsKeys.h"
#include "platform/SettingsStore.h"
#include "sync/FtpClient.h"
#include "sync/LocalFiles.h"
#include "sync/SyncProgress.h"
#include "sync/UpdateKeys.h"
#include "sync/UpdateManifest.h"
#include "words/BaseCatalogue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString user = u"grumbex"_s;
const QString password = u"pass-word"_s;

const QString noNewWords = u"К сожалению новых слов небыло.\n\rНе забудьте отключиться от интернета (если надо)"_s;

// A synchronisation run in a program folder of its own against a real pyftpdlib serving a root of
// its own, with the window's side played by the test: messages are recorded, questions answered
// from a queue.
class SyncRunTest : public ::testing::Test
{
protected:
    struct Message
    {
        QString text;
        SyncRun::Icon icon;
    };

    SyncRunTest()
    {
        m_client.setTimeOuts(timeOutsOf(std::chrono::seconds(20)));
        m_client.setHost(u"127.0.0.1"_s);
        m_client.setUserId(user);
        m_client.setPassword(password);
        m_prompts.message = [this](const QString &text, SyncRun::Icon icon) { m_messages.append({ text, icon }); };
        m_prompts.question = [this](const QString &caption, const QString &text) {
            m_questions.append(caption + u'|' + text);
            return !m_answers.isEmpty() && m_answers.takeFirst();
        };
        m_prompts.information
            = [this](const QString &caption, const QString &text) { m_information.append(caption + u'|' + text); };
        m_prompts.chooseBases = [this](QList<SyncExchange::BaseEntry> &entries) {
            m_offered = entries;
            if (m_choose)
                return m_choose(entries);
            return true;
        };
        m_prompts.refreshCatalogue = [this](const BaseFiles::Examined &examined) {
            m_catalogue.UpdateListBD(examined);
            return m_catalogue.lastReading();
        };
        m_program.writeLines(u"Mask.txt"_s, { u"%1 %5"_s });
        m_program.writeLines(u"BD/1.txt"_s, { u"Прикольные"_s, u"11кот"_s });
    }

    void startServer(const QStringList &options = {})
    {
        m_server = std::make_unique<PeerProcess>(peerScript(u"ftp_server.py"_s),
            QStringList {
                m_server_folder.root(), m_server_folder.logPath(), u"--user"_s, user, u"--password"_s, password }
                + options);
        m_client.setPort(m_server->port());
    }

    static void saveProfile(bool sent)
    {
        std::optional<SettingsKey> key = SettingsStore().openKey(SettingsKeys::profile(), true);
        ASSERT_TRUE(key);
        key->writeString(u"UserName"_s, u"Игнат"_s);
        key->writeString(u"Sex"_s, u"Мужской"_s);
        key->writeString(u"City"_s, u"Тверь"_s);
        key->writeString(u"Age"_s, u"33 лет"_s);
        key->writeString(u"Call"_s, u"ignat@example.org"_s);
        key->writeString(u"HINGXP"_s, u"Переписал у друга."_s);
        key->writeBool(u"Sended"_s, sent);
    }

    static bool sent() { return SettingsStore().openKey(SettingsKeys::profile(), false)->readBool(u"Sended"_s); }

    void run(bool checkBases = false, bool checkUpdate = false, bool askBases = false)
    {
        m_run.run({ checkUpdate, checkBases, askBases, InstallSettings(SettingsStore()).updateKey() }, m_prompts);
    }

    QString runError(bool checkBases = false)
    {
        return errorOf([&] { run(checkBases); });
    }

    QString serverText(const QString &name) const
    {
        return Cp1251::decode(FtpTestFolder::read(m_server_folder.root(name)));
    }

    // The window's catalogue, rebuilt as usual, counts its rebuilds.
    void countRebuilds(int &rebuilds)
    {
        m_prompts.refreshCatalogue = [this, &rebuilds](const BaseFiles::Examined &examined) {
            ++rebuilds;
            m_catalogue.UpdateListBD(examined);
            return m_catalogue.lastReading();
        };
    }

    QList<int> doneSteps() const
    {
        QList<int> steps;
        for (int step = 0; step < SyncProgress::stepCount; ++step) {
            if (m_progress.isDone(step))
                steps.append(step);
        }
        return steps;
    }

    TestFolder m_program;
    FtpTestFolder m_server_folder;
    std::unique_ptr<PeerProcess> m_server;
    FtpClient m_client;
    BaseCatalogue m_catalogue;
    SettingsStore m_store;
    SyncProgress m_progress;
    SyncRun m_run { &m_client, m_store, &m_progress, ProgramFolder::path() };
    SyncRun::Prompts m_prompts;
    QList<Message> m_messages;
    QStringList m_questions;
    QList<bool> m_answers;
    QStringList m_information;
    QList<SyncExchange::BaseEntry> m_offered;
    std::function<bool(QList<SyncExchange::BaseEntry> &)> m_choose;
};

TEST_F(SyncRunTest, TheProfileIsAppendedOncePerSave)
{
    FtpTestFolder::write(m_server_folder.root(u"GXusers.lst"_s), "earlier\r\n");
    saveProfile(false);
    startServer();

    run();
    const QStringList lines = serverText(u"GXusers.lst"_s).split(u"\r\n"_s);
    ASSERT_EQ(lines.size(), 10);
    EXPECT_EQ(lines[0], u"earlier"_s);
    EXPECT_EQ(lines[1], u"--==#{[1234567890987654321]}#==--"_s);
    EXPECT_TRUE(lines[2].startsWith(QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat)))
        << lines[2].toStdString();
    EXPECT_EQ(lines.mid(3, 6),
        (QStringList {
            u"Игнат"_s, u"Мужской"_s, u"33 лет"_s, u"Тверь"_s, u"ignat@example.org"_s, u"Переписал у друга."_s }));
    EXPECT_EQ(lines[9], QString());
    EXPECT_TRUE(sent());
    EXPECT_FALSE(m_program.exists(u"Temp/GXusers.lst"_s));
    EXPECT_EQ(m_server_folder.commands(),
        (QStringList { u"USER grumbex"_s, u"PASS ***"_s, u"TYPE L 8"_s, u"SYST"_s, u"PORT"_s, u"LIST"_s, u"PORT"_s,
            u"APPE GXusers.lst"_s, u"CWD .."_s, u"QUIT"_s }));
    EXPECT_TRUE(m_progress.log().startsWith(u"Log start at "_s)) << m_progress.log().toStdString();
    EXPECT_FALSE(m_progress.log().contains(password));
    // With both switches off: steps 0, 9 and 10 done, 1 to 8 not; the gauge full, step 0 lit.
    EXPECT_EQ(doneSteps(), (QList<int> { 0, 9, 10 }));
    EXPECT_EQ(m_progress.highlighted(), 0);
    EXPECT_EQ(m_progress.progress(), m_progress.maximum());
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_EQ(m_messages[0].text, noNewWords);
    EXPECT_EQ(m_messages[0].icon, SyncRun::Icon::Information);

    // A second run sends nothing; a new save sends a new record.
    const QByteArray once = FtpTestFolder::read(m_server_folder.root(u"GXusers.lst"_s));
    run();
    EXPECT_EQ(FtpTestFolder::read(m_server_folder.root(u"GXusers.lst"_s)), once);
    saveProfile(false);
    run();
    EXPECT_EQ(serverText(u"GXusers.lst"_s).count(u"--==#{[1234567890987654321]}#==--"_s), 2);
}

// A profile key without its "Sended" mark (a store that the program did not write whole) holds a
// profile that has not been sent: it is sent and marked, and the run goes on.
TEST_F(SyncRunTest, AProfileWithoutItsMarkIsSentOnce)
{
    saveProfile(false);
    SettingsStore().openKey(SettingsKeys::profile(), false)->deleteValue(u"Sended"_s);
    startServer();

    run();
    EXPECT_EQ(serverText(u"GXusers.lst"_s).count(u"--==#{[1234567890987654321]}#==--"_s), 1);
    EXPECT_TRUE(sent());
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_EQ(m_messages[0].text, noNewWords);
    run();
    EXPECT_EQ(serverText(u"GXusers.lst"_s).count(u"--==#{[1234567890987654321]}#==--"_s), 1);
}

TEST_F(SyncRunTest, ARefusedLoginIsReportedAndTheNextRunConnectsAnew)
{
    saveProfile(false);
    startServer();
    m_client.setPassword(u"wrong"_s);
    run();
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_EQ(m_messages[0].text, u"Не могу подключиться к серверу"_s);
    EXPECT_EQ(m_messages[0].icon, SyncRun::Icon::Error);
    EXPECT_TRUE(m_progress.log().contains(u"530 "_s)) << m_progress.log().toStdString();
    EXPECT_TRUE(m_progress.log().endsWith(u"Disconnected"_s)) << m_progress.log().toStdString();
    EXPECT_FALSE(sent());
    EXPECT_TRUE(doneSteps().isEmpty());

    // The run after a failed attempt connects anew.
    m_client.setPassword(password);
    run();
    EXPECT_TRUE(m_progress.log().startsWith(u"Log start at "_s));
    EXPECT_TRUE(sent());
    EXPECT_EQ(m_messages.size(), 2);
    EXPECT_EQ(m_messages[1].text, noNewWords);
}

// The profile is read before the run connects; a mark of the wrong type still ends the run where the
// mark is needed, after the root listing, and sends nothing.
TEST_F(SyncRunTest, ASentMarkOfAnotherTypeEndsTheRunAfterTheRootListing)
{
    saveProfile(false);
    SettingsStore().openKey(SettingsKeys::profile(), false)->writeString(u"Sended"_s, u"да"_s);
    startServer();
    EXPECT_EQ(runError(), u"Invalid data type for 'Sended'"_s);
    const QStringList commands = m_server_folder.commands();
    EXPECT_TRUE(commands.contains(u"LIST"_s)) << commands.join(u'|').toStdString();
    EXPECT_FALSE(commands.contains(u"APPE GXusers.lst"_s));
    EXPECT_FALSE(m_client.isConnected());
}

TEST_F(SyncRunTest, WithoutAProfileNothingIsSent)
{
    startServer();
    run();
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_EQ(m_messages[0].icon, SyncRun::Icon::Warning);
    EXPECT_TRUE(m_messages[0].text.startsWith(u"Для начала нада ввести о себе информацию."_s));
    EXPECT_FALSE(m_server_folder.commands().contains(u"APPE GXusers.lst"_s));
    EXPECT_EQ(m_server_folder.commands().last(), u"QUIT"_s);
    EXPECT_FALSE(m_client.isConnected());
}

TEST_F(SyncRunTest, AProfileWhoseUploadFailsStaysToBeSent)
{
    saveProfile(false);
    startServer();
    // The server's users list cannot be appended to: a folder stands in its place.
    QDir().mkpath(m_server_folder.root(u"GXusers.lst"_s));
    const QString error = runError();
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(sent());
    EXPECT_TRUE(m_program.exists(u"Temp/GXusers.lst"_s));
    EXPECT_EQ(m_progress.log().count(u"Жуткая ошибка!"_s), 1);
    // The run ended: no result message, the connection closed.
    EXPECT_TRUE(m_messages.isEmpty());
    EXPECT_FALSE(m_client.isConnected());
    EXPECT_EQ(m_server_folder.commands().last(), u"QUIT"_s);
}

TEST_F(SyncRunTest, ARefusedTransferTypeEndsTheRunWithTheServersReply)
{
    saveProfile(false);
    PeerProcess server(peerScript(u"bad_ftp_server.py"_s), { u"refusals"_s, m_server_folder.logPath() });
    m_client.setPort(server.port());
    const QString error = runError();
    EXPECT_TRUE(error.startsWith(u"502"_s)) << error.toStdString();
    // The commands written with the type and the type's reply; both events come once the listing
    // written with it has been thrown away, and the connection is closed after them.
    const QStringList log = m_progress.log().split(u'\n');
    const qsizetype command = log.indexOf(u"TYPE L 8"_s);
    ASSERT_GE(command, 0);
    ASSERT_GE(log.size(), command + 6);
    EXPECT_EQ(log.mid(command, 3), (QStringList { u"TYPE L 8"_s, u"SYST"_s, u"LIST"_s }));
    EXPECT_TRUE(log[command + 3].startsWith(u"502"_s)) << log[command + 3].toStdString();
    const qsizetype quit = log.lastIndexOf(u"QUIT"_s);
    ASSERT_GE(quit, command + 6) << log.join(u'|').toStdString();
    EXPECT_TRUE(log[quit - 3].startsWith(u"226"_s)) << log.join(u'|').toStdString();
    EXPECT_EQ(log.mid(quit - 2, 3), (QStringList { u"Сервер этого не умеет!"_s, u"Жуткая ошибка!"_s, u"QUIT"_s }));
    EXPECT_EQ(doneSteps(), QList<int>());
    EXPECT_TRUE(m_messages.isEmpty());
    EXPECT_FALSE(sent());
}

// The root's listing goes with the transfer type: a refused type ends the run with the listing made
// meanwhile unused, before the server's lock is tried.
TEST_F(SyncRunTest, ARefusedTransferTypeEndsTheRunBeforeTheLock)
{
    saveProfile(true);
    PeerProcess server(peerScript(u"bad_ftp_server.py"_s), { u"type-refused"_s, m_server_folder.logPath() });
    m_client.setPort(server.port());
    EXPECT_EQ(runError(true), u"502 Command not implemented."_s);
    EXPECT_EQ(m_server_folder.commands(),
        (QStringList { u"USER grumbex"_s, u"PASS ***"_s, u"TYPE L 8"_s, u"SYST"_s, u"PORT"_s, u"LIST"_s, u"QUIT"_s }));
    EXPECT_FALSE(m_client.isConnected());
}

TEST_F(SyncRunTest, NamesFromAListingThatArePathsAreNeverWritten)
{
    saveProfile(true);
    PeerProcess server(peerScript(u"bad_ftp_server.py"_s), { u"hostile-names"_s, m_server_folder.logPath() });
    m_client.setPort(server.port());
    run(true, true);
    // The plain names went their way; the others were passed over as if not listed.
    EXPECT_EQ(m_program.readLines(u"BD/ok.txt"_s), (QStringList { u"Хорошая"_s, u"11слово"_s }));
    for (const QString &command : m_server_folder.commands())
        EXPECT_FALSE(command.contains(u"escape"_s) || command.contains(u"CWD ../up"_s)) << command.toStdString();
    QDir outside(m_program.path());
    outside.cdUp();
    EXPECT_FALSE(outside.exists(u"escape.txt"_s));
    EXPECT_FALSE(QFile::exists(u"/tmp/escape.txt"_s));
    EXPECT_TRUE(QDir(m_program.path()).entryList({ u"*escape*"_s }, QDir::AllEntries | QDir::System).isEmpty());
    EXPECT_FALSE(m_program.exists(u"BD/Mask.txt"_s));
    // The two template lines of the server are the only new words.
    EXPECT_EQ(m_run.newWords(), 2);
}

TEST_F(SyncRunTest, ClosingRemovesAStrayTemplateFileAndRebuildsTheCatalogue)
{
    saveProfile(true);
    m_program.writeLines(u"BD/MASK.txt"_s, { u"%1"_s });
    m_program.writeLines(u"BD/2.txt"_s, { u"Новая"_s });
    startServer();
    run();
    EXPECT_FALSE(m_program.exists(u"BD/MASK.txt"_s));
    EXPECT_EQ(m_catalogue.names(), (QStringList { u"Прикольные"_s, u"Новая"_s }));
    EXPECT_TRUE(m_program.exists(u"Temp"_s));
}

// The catalogue rebuilt by the exchange after its last base written here stands for the closing
// steps' rebuild; a template file that comes into the bases folder while the server says goodbye is
// still removed, and the catalogue rebuilt without it.
TEST_F(SyncRunTest, AStrayTemplateFileThatComesDuringTheGoodbyeIsRemovedAndLeftOutOfTheCatalogue)
{
    int rebuilds = 0;
    countRebuilds(rebuilds);
    QObject::connect(&m_progress, &SyncProgress::logAppended, [this](const QString &line) {
        if (line == u"QUIT"_s)
            m_program.writeLines(u"BD/mask.txt"_s, { u"%1"_s });
    });
    saveProfile(true);
    startServer();
    run(true);
    EXPECT_EQ(rebuilds, 2);
    EXPECT_FALSE(m_program.exists(u"BD/mask.txt"_s));
    EXPECT_EQ(m_catalogue.names(), QStringList { u"Прикольные"_s });
    EXPECT_EQ(m_messages.size(), 1);
}

// The closing rebuild goes ahead while the server says goodbye when the exchange did not rebuild the
// catalogue after its last base written here (an update, none here, was looked for after it); a template file
// that comes into the bases folder meanwhile is still removed, and the catalogue rebuilt once more
// without it.
TEST_F(SyncRunTest, AStrayTemplateFileThatComesDuringTheEarlyClosingRebuildIsRemovedToo)
{
    int rebuilds = 0;
    m_prompts.refreshCatalogue = [this, &rebuilds](const BaseFiles::Examined &examined) {
        if (++rebuilds == 2) {
            // Late enough that the goodbye has been answered before the file is there.
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            m_program.writeLines(u"BD/mask.txt"_s, { u"%1"_s });
        }
        m_catalogue.UpdateListBD(examined);
        return m_catalogue.lastReading();
    };
    saveProfile(true);
    startServer();
    run(true, true);
    EXPECT_EQ(rebuilds, 3);
    EXPECT_FALSE(m_program.exists(u"BD/mask.txt"_s));
    EXPECT_EQ(m_catalogue.names(), QStringList { u"Прикольные"_s });
    EXPECT_EQ(m_messages.size(), 1);
}

TEST_F(SyncRunTest, CancelDuringATransferEndsTheRun)
{
    saveProfile(true);
    m_program.writeBytes(u"Mask.txt"_s, QByteArray(600 * 1024, 'x'));
    startServer({ u"--throttle"_s, u"65536"_s });
    // Once the template file is on its way, "Отменить" is pressed.
    QObject::connect(&m_client, &FtpClient::packetSent, &m_client, [this] { m_run.cancel(); });
    const QString error = runError(true);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(m_progress.log().contains(u"Жуткая ошибка!"_s));
    EXPECT_FALSE(m_progress.isDone(SyncProgress::MasksUpload));
    EXPECT_TRUE(m_messages.isEmpty());
    EXPECT_FALSE(m_client.isConnected());
    EXPECT_FALSE(m_run.isRunning());
}

TEST(SyncRunTexts, DateAndTimeAsTheSystemWritesThem)
{
    const QDate date(2026, 12, 16);
    const QString shortDate = QLocale::system().toString(date, QLocale::ShortFormat);
    EXPECT_EQ(SyncRun::dateTimeText(QDateTime(date, QTime(0, 0))), shortDate);
    const QString withTime = SyncRun::dateTimeText(QDateTime(date, QTime(7, 5, 9)));
    EXPECT_TRUE(withTime.startsWith(shortDate + u' ')) << withTime.toStdString();
    EXPECT_TRUE(withTime.contains(u"05:09"_s)) << withTime.toStdString();
}

} // namespace

namespace {

// The templates of both sides before a run and after it.
struct TemplateCase
{
    const char *name;
    QStringList local;
    QStringList server;
    QStringList localAfter;
    QStringList serverAfter;
    int newWords;
};

class TemplateExchange : public SyncRunTest, public ::testing::WithParamInterface<TemplateCase>
{
};

TEST_P(TemplateExchange, BothSidesGrowToTheUnion)
{
    const TemplateCase &c = GetParam();
    saveProfile(true);
    m_program.writeLines(u"Mask.txt"_s, c.local);
    FtpTestFolder::write(m_server_folder.root(u"Mask.txt"_s), Cp1251::encode(c.server.join(u"\r\n"_s) + u"\r\n"_s));
    startServer();
    run(true);
    EXPECT_EQ(m_program.readLines(u"Mask.txt"_s), c.localAfter);
    EXPECT_EQ(serverText(u"Mask.txt"_s), c.serverAfter.join(u"\r\n"_s) + u"\r\n"_s);
    EXPECT_EQ(m_run.newWords(), c.newWords);
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_EQ(m_messages[0].text,
        c.newWords < 1
            ? noNewWords
            : u"Было добавлено %1 новых слов.\n\rНе забудьте отключиться от интернета (если надо)"_s.arg(c.newWords));
    EXPECT_EQ(doneSteps(), (QList<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }));
}

INSTANTIATE_TEST_SUITE_P(Templates, TemplateExchange,
    ::testing::Values(TemplateCase { "server_only_and_local_only_lines", { u"a"_s, u"b"_s }, { u"b"_s, u"cc"_s },
                          { u"a"_s, u"b"_s, u"cc"_s }, { u"b"_s, u"cc"_s, u"a"_s }, 1 },
        TemplateCase { "letter_case_makes_no_new_line", { u"Ты %1"_s, u"мой"_s }, { u"ТЫ %1"_s },
            { u"Ты %1"_s, u"мой"_s }, { u"ТЫ %1"_s, u"мой"_s }, 0 },
        TemplateCase { "a_line_twice_here_goes_there_once", { u"x"_s, u"x"_s }, { u"yy"_s, u"z"_s },
            { u"x"_s, u"x"_s, u"yy"_s, u"z"_s }, { u"yy"_s, u"z"_s, u"x"_s }, 2 }),
    [](const ::testing::TestParamInfo<TemplateCase> &row) { return std::string(row.param.name); });

TEST_F(SyncRunTest, TemplatesOfTheSameSizeStayAndAMissingOneIsUploaded)
{
    saveProfile(true);
    m_program.writeLines(u"Mask.txt"_s, { u"abc"_s });
    FtpTestFolder::write(m_server_folder.root(u"Mask.txt"_s), "xyz\r\n");
    startServer();
    run(true);
    EXPECT_EQ(m_program.readLines(u"Mask.txt"_s), QStringList { u"abc"_s });
    EXPECT_FALSE(m_server_folder.commands().contains(u"RETR Mask.txt"_s));
    EXPECT_FALSE(m_server_folder.commands().contains(u"STOR Mask.txt"_s));

    QFile::remove(m_server_folder.root(u"Mask.txt"_s));
    run(true);
    EXPECT_EQ(serverText(u"Mask.txt"_s), u"abc\r\n"_s);
    // Sent under a hidden name of its own, then renamed over the server's copy.
    const QStringList commands = m_server_folder.commands();
    const qsizetype renamed = commands.indexOf(u"RNTO Mask.txt"_s);
    ASSERT_GE(renamed, 4);
    EXPECT_EQ(commands.mid(renamed - 4, 2), (QStringList { u"ALLO 5"_s, u"PORT"_s }));
    EXPECT_TRUE(commands[renamed - 2].startsWith(u"STOR .Mask.txt.part-"_s)) << commands[renamed - 2].toStdString();
    EXPECT_EQ(commands[renamed - 1], u"RNFR "_s + commands[renamed - 2].mid(5));
}

// What the run takes for the bases to upload: the catalogue's rebuild of this folder; a catalogue of
// another folder, or none, leaves the run to read the folder itself.
enum class CatalogueReading { OfThisFolder, OfAnotherFolder, None };

void PrintTo(CatalogueReading reading, std::ostream *out)
{
    *out << (reading == CatalogueReading::OfThisFolder     ? "OfThisFolder"
            : reading == CatalogueReading::OfAnotherFolder ? "OfAnotherFolder"
                                                           : "None");
}

class BaseExchange : public SyncRunTest, public ::testing::WithParamInterface<CatalogueReading>
{
};

TEST_P(BaseExchange, BasesAreMergedInstalledAndUploaded)
{
    QTemporaryDir otherFolder;
    ASSERT_TRUE(otherFolder.isValid());
    switch (GetParam()) {
    case CatalogueReading::OfThisFolder:
        break;
    case CatalogueReading::OfAnotherFolder: {
        const QString other = otherFolder.path() + u"/"_s;
        QDir().mkpath(other + u"BD"_s);
        FtpTestFolder::write(other + u"BD/9.txt"_s, Cp1251::encode(u"Чужая\r\n11чужой\r\n"_s));
        // The folder the run examined is not the catalogue's: the catalogue examines its own.
        m_prompts.refreshCatalogue = [this, other](const BaseFiles::Examined &examined) {
            ProgramFolder::setOverride(other);
            m_catalogue.UpdateListBD(examined);
            ProgramFolder::setOverride(m_program.path());
            return m_catalogue.lastReading();
        };
        break;
    }
    case CatalogueReading::None:
        m_prompts.refreshCatalogue = nullptr;
        break;
    }
    saveProfile(true);
    m_program.writeLines(u"BD/1.txt"_s, { u"Прикольные"_s, u"11кот"_s });
    m_program.writeLines(u"BD/3.txt"_s, { u"Третья"_s, u"11пёс"_s, u"3тихо"_s });
    m_program.writeLines(u"BD/4.txt"_s, { u"Только моя"_s, u"3быстро"_s });
    m_program.writeLines(u"BD/Big.txt"_s, { u"Большая"_s, u"21злой"_s });
    m_program.writeBytes(u"BD/5.txt"_s, {});
    QDir().mkpath(m_server_folder.root(u"BD"_s));
    const auto serverBase = [this](const QString &name, const QStringList &lines) {
        FtpTestFolder::write(m_server_folder.root(u"BD/"_s + name), Cp1251::encode(lines.join(u"\r\n"_s) + u"\r\n"_s));
    };
    serverBase(u"1.txt"_s, { u"Прикольные"_s, u"11пёс"_s }); // same size: taken as the same
    serverBase(u"2.TXT"_s, { u"Новая"_s, u"12кошка"_s }); // new here: installed whole, not counted
    serverBase(u"3.txt"_s, { u"Третья"_s, u"11ПЁС"_s, u"12мышь"_s, u"22серая"_s }); // merged: two new words
    serverBase(u"BIG.TXT"_s, { u"Большая"_s, u"21злой"_s }); // same size, other letter case
    serverBase(u"5.txt"_s, { u"Пятая"_s, u"11слон"_s }); // the local base is empty: receives nothing
    FtpTestFolder::write(m_server_folder.root(u"Mask.txt"_s), Cp1251::encode(u"%1 %5\r\n"_s));
    startServer();
    run(true);

    EXPECT_EQ(m_program.readLines(u"BD/1.txt"_s), (QStringList { u"Прикольные"_s, u"11кот"_s }));
    EXPECT_EQ(m_program.readLines(u"BD/2.TXT"_s), (QStringList { u"Новая"_s, u"12кошка"_s }));
    EXPECT_EQ(m_program.readLines(u"BD/3.txt"_s),
        (QStringList { u"Третья"_s, u"11пёс"_s, u"3тихо"_s, u"12мышь"_s, u"22серая"_s }));
    EXPECT_TRUE(m_program.readLines(u"BD/5.txt"_s).isEmpty());
    EXPECT_EQ(m_run.newWords(), 2);
    // The downloads stay in Temp.
    EXPECT_TRUE(m_program.exists(u"Temp/2.TXT"_s));

    const QStringList commands = m_server_folder.commands();
    for (const QString &retrieved : { u"RETR 2.TXT"_s, u"RETR 3.txt"_s, u"RETR 5.txt"_s })
        EXPECT_TRUE(commands.contains(retrieved)) << retrieved.toStdString();
    EXPECT_FALSE(commands.contains(u"RETR 1.txt"_s));
    EXPECT_FALSE(commands.contains(u"RETR BIG.TXT"_s));
    // Uploaded: what changed here, what the server lacks, and the base whose server name has capitals.
    for (const QString &stored : { u"RNTO 3.txt"_s, u"RNTO 4.txt"_s, u"RNTO Big.txt"_s })
        EXPECT_TRUE(commands.contains(stored)) << stored.toStdString();
    EXPECT_FALSE(commands.contains(u"RNTO 1.txt"_s));
    EXPECT_EQ(serverText(u"BD/4.txt"_s), u"Только моя\r\n3быстро\r\n"_s);
    // The merged base goes up as it was merged, allocated with its new size.
    const QByteArray merged = m_program.readBytes(u"BD/3.txt"_s);
    EXPECT_EQ(FtpTestFolder::read(m_server_folder.root(u"BD/3.txt"_s)), merged);
    EXPECT_EQ(commands.value(commands.indexOf(u"RNTO 3.txt"_s) - 4), u"ALLO %1"_s.arg(merged.size()));
    EXPECT_FALSE(commands.contains(u"RNTO 9.txt"_s));
    if (GetParam() == CatalogueReading::OfThisFolder) {
        EXPECT_TRUE(m_catalogue.names().contains(u"Новая"_s));
    }
    EXPECT_EQ(
        m_messages.last().text, u"Было добавлено 2 новых слов.\n\rНе забудьте отключиться от интернета (если надо)"_s);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, BaseExchange,
    ::testing::Values(CatalogueReading::OfThisFolder, CatalogueReading::OfAnotherFolder, CatalogueReading::None));

// A base that the merge made equal to the server's copy is not sent back: the uploads are chosen
// from the bases as they stand after the merge.
TEST_F(SyncRunTest, ABaseMergedIntoTheServersCopyIsNotSentBack)
{
    saveProfile(true);
    m_program.writeLines(u"BD/6.txt"_s, { u"Шестая"_s, u"11пёс"_s });
    QDir().mkpath(m_server_folder.root(u"BD"_s));
    const QByteArray server = Cp1251::encode(u"Шестая\r\n11пёс\r\n12мышь\r\n"_s);
    FtpTestFolder::write(m_server_folder.root(u"BD/6.txt"_s), server);
    startServer();
    run(true);

    EXPECT_EQ(m_program.readBytes(u"BD/6.txt"_s), server);
    const QStringList commands = m_server_folder.commands();
    EXPECT_TRUE(commands.contains(u"RETR 6.txt"_s));
    EXPECT_FALSE(commands.contains(u"RNTO 6.txt"_s));
    EXPECT_TRUE(commands.contains(u"RNTO 1.txt"_s));
}

// A run whose look finds nothing to exchange (the templates and every base of the same size on both
// sides) takes no lock and transfers nothing: the look's listings are the exchange's, and its steps,
// its gauge and the catalogue it rebuilt end as the exchange's would.
TEST_F(SyncRunTest, ARunWithNothingToExchangeTakesNoLock)
{
    int rebuilds = 0;
    countRebuilds(rebuilds);
    saveProfile(true);
    m_program.writeLines(u"Mask.txt"_s, { u"abc"_s });
    FtpTestFolder::write(m_server_folder.root(u"Mask.txt"_s), "xyz\r\n");
    QDir().mkpath(m_server_folder.root(u"BD"_s));
    FtpTestFolder::write(m_server_folder.root(u"BD/1.txt"_s), m_program.readBytes(u"BD/1.txt"_s));
    startServer();
    run(true);

    EXPECT_EQ(m_server_folder.commands(),
        (QStringList { u"USER grumbex"_s, u"PASS ***"_s, u"TYPE L 8"_s, u"SYST"_s, u"PORT"_s, u"LIST"_s, u"CWD BD"_s,
            u"PORT"_s, u"LIST"_s, u"CWD .."_s, u"QUIT"_s }));
    EXPECT_EQ(doneSteps(), (QList<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }));
    EXPECT_EQ(m_progress.highlighted(), 0);
    EXPECT_EQ(m_progress.progress(), m_progress.maximum());
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(m_catalogue.names(), QStringList { u"Прикольные"_s });
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_EQ(m_messages[0].text, noNewWords);
    const QStringList log = m_progress.log().split(u'\n');
    EXPECT_TRUE(log.contains(u"CWD BD"_s)) << m_progress.log().toStdString();
    EXPECT_EQ(m_server_folder.commands().filter(u"GXsync.lock"_s), QStringList());
}

// A look that finds a base to exchange in the folder of bases goes back to the root, where the lock
// is taken and the root listed anew; the exchange then lists the bases again, under the lock, and
// shows its steps from the first.
TEST_F(SyncRunTest, ALookThatFindsABaseToExchangeGivesWayToTheExchangeUnderTheLock)
{
    saveProfile(true);
    FtpTestFolder::write(m_server_folder.root(u"Mask.txt"_s), m_program.readBytes(u"Mask.txt"_s));
    QDir().mkpath(m_server_folder.root(u"BD"_s));
    FtpTestFolder::write(m_server_folder.root(u"BD/1.txt"_s), Cp1251::encode(u"Прикольные\r\n11кот\r\n12мышь\r\n"_s));
    startServer();
    run(true);

    EXPECT_EQ(m_program.readLines(u"BD/1.txt"_s), (QStringList { u"Прикольные"_s, u"11кот"_s, u"12мышь"_s }));
    EXPECT_EQ(m_run.newWords(), 1);
    const QStringList commands = m_server_folder.commands();
    const qsizetype locked = commands.indexOf(u"MKD GXsync.lock"_s);
    ASSERT_GE(locked, 0) << commands.join(u'|').toStdString();
    EXPECT_EQ(commands.mid(0, locked),
        (QStringList { u"USER grumbex"_s, u"PASS ***"_s, u"TYPE L 8"_s, u"SYST"_s, u"PORT"_s, u"LIST"_s, u"CWD BD"_s,
            u"PORT"_s, u"LIST"_s, u"CWD .."_s }));
    EXPECT_EQ(commands.mid(locked, 6),
        (QStringList { u"MKD GXsync.lock"_s, u"PORT"_s, u"LIST"_s, u"CWD BD"_s, u"PORT"_s, u"LIST"_s }));
    EXPECT_EQ(commands.mid(commands.size() - 3), (QStringList { u"CWD .."_s, u"RMD GXsync.lock"_s, u"QUIT"_s }));
    EXPECT_EQ(commands.filter(u"RETR "_s), QStringList { u"RETR 1.txt"_s });
    EXPECT_EQ(doneSteps(), (QList<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }));
    EXPECT_FALSE(QFileInfo::exists(m_server_folder.root(ServerLock::folderName)));
}

// A run that writes no base here takes the bases for its uploads as the catalogue was rebuilt while
// the server listed its own, and that rebuild stands for the closing steps' one: the catalogue is
// rebuilt once.
TEST_F(SyncRunTest, ARunThatWritesNoBaseHereRebuildsTheCatalogueOnce)
{
    int rebuilds = 0;
    countRebuilds(rebuilds);
    saveProfile(true);
    m_program.writeLines(u"BD/4.txt"_s, { u"Только моя"_s, u"3быстро"_s });
    QDir().mkpath(m_server_folder.root(u"BD"_s));
    FtpTestFolder::write(m_server_folder.root(u"BD/1.txt"_s), m_program.readBytes(u"BD/1.txt"_s));
    startServer();
    run(true);

    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(m_catalogue.names(), (QStringList { u"Прикольные"_s, u"Только моя"_s }));
    const QStringList commands = m_server_folder.commands();
    EXPECT_FALSE(commands.contains(u"RETR 1.txt"_s));
    EXPECT_FALSE(commands.contains(u"RNTO 1.txt"_s));
    EXPECT_EQ(commands.value(commands.indexOf(u"RNTO 4.txt"_s) - 4),
        u"ALLO %1"_s.arg(m_program.readBytes(u"BD/4.txt"_s).size()));
    EXPECT_EQ(serverText(u"BD/4.txt"_s), u"Только моя\r\n3быстро\r\n"_s);
}

TEST_F(SyncRunTest, ABaseWithHiddenLinesIsNeverWrittenBack)
{
    saveProfile(true);
    const QByteArray hidden = Cp1251::encode(u"Третья\r\n11пёс\r\n"_s) + '\0' + Cp1251::encode(u"\r\n11скрытый\r\n"_s);
    m_program.writeBytes(u"BD/3.txt"_s, hidden);
    QDir().mkpath(m_server_folder.root(u"BD"_s));
    FtpTestFolder::write(m_server_folder.root(u"BD/3.txt"_s), Cp1251::encode(u"Третья\r\n12мышь\r\n"_s));
    startServer();
    const QString error = runError(true);
    EXPECT_TRUE(error.contains(u"нулевой байт"_s)) << error.toStdString();
    EXPECT_EQ(m_program.readBytes(u"BD/3.txt"_s), hidden);
}

TEST_F(SyncRunTest, TheBasesFolderIsMadeWhenTheServerLacksIt)
{
    saveProfile(true);
    startServer();
    run(true);
    EXPECT_TRUE(m_server_folder.commands().contains(u"MKD BD"_s));
    EXPECT_EQ(serverText(u"BD/1.txt"_s), u"Прикольные\r\n11кот\r\n"_s);
}

TEST_F(SyncRunTest, TheUserChoosesTheBasesToTake)
{
    saveProfile(true);
    m_program.writeLines(u"BD/3.txt"_s, { u"Третья"_s, u"11пёс"_s });
    QDir().mkpath(m_server_folder.root(u"BD"_s));
    FtpTestFolder::write(m_server_folder.root(u"BD/2.txt"_s), Cp1251::encode(u"Новая\r\n12кошка\r\n"_s));
    FtpTestFolder::write(m_server_folder.root(u"BD/3.txt"_s), Cp1251::encode(u"Третья\r\n12мышь\r\n11пёс\r\n"_s));
    startServer();

    // Cancelled: nothing is taken, nothing remembered, and the local bases still go up.
    m_choose = [](QList<SyncExchange::BaseEntry> &) { return false; };
    run(true, false, true);
    ASSERT_EQ(m_offered.size(), 2);
    EXPECT_EQ(m_offered[0].name, u"Новая"_s);
    EXPECT_EQ(m_offered[0].choice, SyncExchange::Choice::Checked);
    EXPECT_EQ(m_offered[1].name, u"Третья"_s);
    EXPECT_EQ(m_offered[1].choice, SyncExchange::Choice::Grayed);
    EXPECT_FALSE(m_program.exists(u"BD/2.txt"_s));
    EXPECT_EQ(m_program.readLines(u"BD/3.txt"_s), (QStringList { u"Третья"_s, u"11пёс"_s }));
    EXPECT_FALSE(m_program.exists(u"BDload.ini"_s));
    EXPECT_TRUE(m_server_folder.commands().contains(u"RNTO 1.txt"_s));
    // The server's bigger copy of a base left out is not replaced by the smaller one here.
    EXPECT_FALSE(m_server_folder.commands().contains(u"RNTO 3.txt"_s));
    EXPECT_EQ(serverText(u"BD/3.txt"_s), u"Третья\r\n12мышь\r\n11пёс\r\n"_s);

    // OK with the new base left out: the merge happens, the choice is remembered for next time.
    FtpTestFolder::write(m_server_folder.root(u"BD/3.txt"_s), Cp1251::encode(u"Третья\r\n12мышь\r\n11пёс\r\n"_s));
    m_choose = [](QList<SyncExchange::BaseEntry> &entries) {
        entries[0].choice = SyncExchange::Choice::Unchecked;
        return true;
    };
    run(true, false, true);
    EXPECT_FALSE(m_program.exists(u"BD/2.txt"_s));
    EXPECT_EQ(m_program.readLines(u"BD/3.txt"_s), (QStringList { u"Третья"_s, u"11пёс"_s, u"12мышь"_s }));
    EXPECT_EQ(m_program.readBytes(u"BDload.ini"_s), Cp1251::encode(u"[Новая]\r\nLoad=0\r\n[Третья]\r\nLoad=1\r\n"_s));
    m_choose = nullptr;
    run(true, false, true);
    EXPECT_EQ(m_offered[0].choice, SyncExchange::Choice::Unchecked);
}

} // namespace

namespace {

// The program update of a run, from a server whose "GXUpdate" the maker signed with a key of the test.
class UpdateTest : public SyncRunTest
{
public:
    UpdateTest()
    {
        saveProfile(true);
        m_keys = UpdateKeys::generate();
        setUpdateKey(QString::fromLatin1(m_keys.publicKey.toBase64()));
        m_program.writeBytes(u"Grumbex"_s, "the old program");
        QDir().mkpath(m_server_folder.root(u"GXUpdate/Help"_s));
        serverFile(u"Grumbex"_s, "the new program, longer");
        serverFile(u"Tool.dat"_s, "a new tool");
        serverFile(u"Help/Extra.chm"_s, "more help");
        serverFile(u"Readme.txt"_s, "never taken");
    }

    static void setUpdateKey(const QString &key)
    {
        SettingsStore()
            .openKey(u"\\Software\\Tamzor\\Grumbex\\Installation"_s, true)
            ->writeString(u"Update Key"_s, key);
    }

    void removeServerFile(const QString &path) { QFile::remove(m_server_folder.root(u"GXUpdate/"_s + path)); }
    void removeServerFolder(const QString &path)
    {
        QDir(m_server_folder.root(u"GXUpdate/"_s + path)).removeRecursively();
    }

    void serverFile(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(m_server_folder.root(u"GXUpdate/"_s + path)).path());
        FtpTestFolder::write(m_server_folder.root(u"GXUpdate/"_s + path), bytes);
    }

    void sign(qint32 release = 1)
    {
        serverFile(
            u"Manifest.txt"_s, UpdateManifest::build(m_server_folder.root(u"GXUpdate"_s), m_keys.secretKey, release));
    }

    QStringList retrieved() const { return m_server_folder.commands().filter(u"RETR "_s); }
    // Nothing of a release in the program folder's work folders.
    void expectNothingLeft() const
    {
        EXPECT_FALSE(m_program.exists(u"Update"_s));
        EXPECT_FALSE(m_program.exists(u"Temp/Update"_s));
    }

    UpdateKeys::KeyPair m_keys;
};

TEST_F(UpdateTest, ASignedUpdateIsOfferedDownloadedAndPutInPlace)
{
    sign();
    startServer();
    m_answers = { true, false };
    run(false, true);

    ASSERT_EQ(m_questions.size(), 2);
    EXPECT_EQ(m_questions[0],
        u"Доступно обновление программы.|Вы хотите загрузить обновление программы?\r\nРазмер обновления: 42 байт"_s);
    EXPECT_EQ(m_questions[1],
        u"Чтобы установить обновление надо закрыть программу. Продолжить?|Для продолжения надо закрыть данную программу"_s);
    // New files straight to their places, a new folder made for one; the replacement into Update/.
    EXPECT_EQ(m_program.readBytes(u"Tool.dat"_s), "a new tool");
    EXPECT_EQ(m_program.readBytes(u"Help/Extra.chm"_s), "more help");
    EXPECT_EQ(m_program.readBytes(u"Update/Grumbex"_s), "the new program, longer");
    EXPECT_EQ(m_program.readBytes(u"Grumbex"_s), "the old program");
    EXPECT_TRUE(QDir(m_program.path(u"Update/Help"_s)).exists());
    EXPECT_FALSE(m_program.exists(u"Readme.txt"_s));
    EXPECT_FALSE(QDir(m_program.path(u"Temp/Update"_s)).exists());
    EXPECT_EQ(m_information,
        QStringList { u"Information|Чтобы в ручную установить обновление\r\nзайдите в папку \"Grumbex\"\r\nи запустите "
                      u"Swaptail.exe"_s });
    EXPECT_FALSE(m_run.endRequested());
    EXPECT_EQ(m_messages.last().text, noNewWords);
    EXPECT_EQ(doneSteps(), (QList<int> { 0, 9, 10 }));

    // The release is accepted: the same one is not offered again, with a line in the log.
    m_questions.clear();
    run(false, true);
    EXPECT_TRUE(m_questions.isEmpty());
    EXPECT_TRUE(m_progress.log().contains(
        u"Обновление на сервере (выпуск 1) не новее принятого раньше (выпуск 1): оно не предлагается."_s))
        << m_progress.log().toStdString();
    EXPECT_EQ(m_messages.last().text, noNewWords);

    // The next release brings only what the program folder lacks or holds with another digest.
    sign(2);
    m_answers = { true, false };
    run(false, true);
    ASSERT_EQ(m_questions.size(), 2);
    EXPECT_TRUE(m_questions[0].endsWith(u"Размер обновления: 23 байт"_s));
}

TEST_F(UpdateTest, TheGaugeIsFullOnceTheUpdateIsIn)
{
    // The last file before a sub-folder's listing is larger than the listing: the listing adds its
    // own bytes and takes back none of the file's.
    serverFile(u"Grumbex"_s, QByteArray(5000, 'g'));
    removeServerFile(u"Tool.dat"_s);
    sign();
    startServer();
    QList<qint64> gauge;
    m_prompts.question = [this, &gauge](const QString &, const QString &) {
        gauge += { m_progress.progress(), m_progress.maximum() };
        return true;
    };
    m_answers = { true, false };
    run(false, true);
    ASSERT_EQ(gauge.size(), 4);
    EXPECT_EQ(gauge[2], gauge[3]);
    EXPECT_GE(gauge[3], 5000 + 9);
}

TEST_F(UpdateTest, NothingIsDownloadedWhenTheUserDeclines)
{
    sign();
    startServer();
    run(false, true);
    EXPECT_EQ(m_questions.size(), 1);
    // The signed manifest comes first, before the question; nothing else.
    EXPECT_EQ(retrieved(), QStringList { u"RETR Manifest.txt"_s });
    expectNothingLeft();
    EXPECT_EQ(m_messages.last().text, noNewWords);
    // Declined, the release is not accepted: it is offered again.
    m_questions.clear();
    run(false, true);
    EXPECT_EQ(m_questions.size(), 1);
}

TEST_F(UpdateTest, OnlyTextFilesOrEmptyFilesAreNoUpdate)
{
    for (const QString &name : { u"Grumbex"_s, u"Tool.dat"_s, u"Help/Extra.chm"_s })
        QFile::remove(m_server_folder.root(u"GXUpdate/"_s + name));
    serverFile(u"Empty.dat"_s, {});
    serverFile(u"Help/Empty.chm"_s, {});
    sign();
    startServer();
    m_answers = { true, true };
    run(false, true);
    EXPECT_TRUE(m_questions.isEmpty());
    EXPECT_EQ(retrieved(), QStringList { u"RETR Manifest.txt"_s });
}

// What spoils an update, and what the user is told.
struct SpoiltCase
{
    const char *name;
    std::function<void(UpdateTest &)> spoil;
    QString reason;
    int questions; // 1 when the release is refused only after its download
};

void PrintTo(const SpoiltCase &c, std::ostream *out)
{
    *out << c.name;
}

class SpoiltUpdate : public UpdateTest, public ::testing::WithParamInterface<SpoiltCase>
{
};

TEST_P(SpoiltUpdate, InstallsNothing)
{
    const SpoiltCase &c = GetParam();
    sign();
    c.spoil(*this);
    startServer();
    m_answers = { true, true };
    run(false, true);

    EXPECT_EQ(m_questions.size(), c.questions);
    EXPECT_FALSE(m_program.exists(u"Tool.dat"_s));
    EXPECT_FALSE(m_program.exists(u"Help"_s));
    expectNothingLeft();
    EXPECT_FALSE(m_run.endRequested());
    ASSERT_EQ(m_messages.size(), 2);
    EXPECT_EQ(m_messages[0].icon, SyncRun::Icon::Warning);
    EXPECT_TRUE(m_messages[0].text.startsWith(u"Обновление не установлено: оно не прошло проверку подлинности.\r\n"_s));
    EXPECT_TRUE(m_messages[0].text.contains(c.reason)) << m_messages[0].text.toStdString();
    // The run goes on to its end.
    EXPECT_EQ(m_messages[1].text, noNewWords);

    // A refused release is not accepted: the maker's genuine one installs afterwards.
    removeServerFolder(QString());
    QDir().mkpath(m_server_folder.root(u"GXUpdate/Help"_s));
    serverFile(u"Grumbex"_s, "the new program, longer");
    serverFile(u"Tool.dat"_s, "a new tool");
    serverFile(u"Help/Extra.chm"_s, "more help");
    setUpdateKey(QString::fromLatin1(m_keys.publicKey.toBase64()));
    sign();
    m_questions.clear();
    m_answers = { true, false };
    run(false, true);
    EXPECT_EQ(m_questions.size(), 2);
    EXPECT_EQ(m_program.readBytes(u"Tool.dat"_s), "a new tool");
    EXPECT_EQ(m_program.readBytes(u"Help/Extra.chm"_s), "more help");
    EXPECT_EQ(m_program.readBytes(u"Update/Grumbex"_s), "the new program, longer");
    EXPECT_EQ(QDir(m_program.path(u"Update"_s)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        (QStringList { u"Grumbex"_s, u"Help"_s }));
    EXPECT_TRUE(QDir(m_program.path(u"Update/Help"_s)).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Update, SpoiltUpdate,
    ::testing::Values(
        SpoiltCase { "tampered_byte", [](UpdateTest &update) { update.serverFile(u"Tool.dat"_s, "a new tooL"); },
            u"Tool.dat"_s, 1 },
        SpoiltCase { "no_manifest", [](UpdateTest &update) { update.removeServerFile(u"Manifest.txt"_s); },
            u"Manifest.txt"_s, 0 },
        SpoiltCase { "another_key",
            [](UpdateTest &) {
                UpdateTest::setUpdateKey(QString::fromLatin1(UpdateKeys::generate().publicKey.toBase64()));
            },
            u"Подпись манифеста обновления"_s, 0 },
        SpoiltCase { "no_key", [](UpdateTest &) { UpdateTest::setUpdateKey(QString()); }, u"Update Key"_s, 0 },
        // The server withholds a file of the release: none of the rest is taken.
        SpoiltCase { "withheld_file", [](UpdateTest &update) { update.removeServerFile(u"Help/Extra.chm"_s); },
            u"На сервере нет файла обновления «Help/Extra.chm», который подписан в манифесте: выпуск неполон."_s, 0 },
        SpoiltCase { "withheld_sub_folder", [](UpdateTest &update) { update.removeServerFolder(u"Help"_s); },
            u"«Help/Extra.chm»"_s, 0 },
        // A folder named like the program where the signed program file belongs.
        SpoiltCase { "folder_for_the_program",
            [](UpdateTest &update) {
                update.removeServerFile(u"Grumbex"_s);
                update.serverFile(u"Grumbex/Grumbex"_s, "a folder in the way");
                update.serverFile(u"Grumbex/Other"_s, "more");
            },
            u"«Grumbex»"_s, 0 },
        // A file larger than signed never reaches the question: it could fill the disk.
        SpoiltCase { "listed_larger_than_signed",
            [](UpdateTest &update) { update.serverFile(u"Tool.dat"_s, QByteArray(3 * 1024 * 1024, 't')); },
            u"Файл обновления «Tool.dat» на сервере размером 3145728 байт, а подписан размером 10: это не тот файл."_s,
            0 }),
    [](const ::testing::TestParamInfo<SpoiltCase> &row) { return std::string(row.param.name); });

TEST_F(UpdateTest, FilesTheManifestDoesNotListAreNeverTaken)
{
    sign();
    serverFile(u"Extra.dat"_s, "slipped in");
    serverFile(u"Grumbex~"_s, "the maker's backup");
    serverFile(u"Help/.hidden"_s, "the maker's own");
    serverFile(u"Other/New.dat"_s, "a folder the manifest never names");
    startServer();
    m_answers = { true, false };
    run(false, true);
    ASSERT_EQ(m_questions.size(), 2);
    EXPECT_TRUE(m_questions[0].endsWith(u"Размер обновления: 42 байт"_s));
    EXPECT_EQ(retrieved(),
        (QStringList { u"RETR Manifest.txt"_s, u"RETR Grumbex"_s, u"RETR Tool.dat"_s, u"RETR Extra.chm"_s }));
    EXPECT_FALSE(m_server_folder.commands().contains(u"CWD Other"_s));
    EXPECT_FALSE(m_program.exists(u"Extra.dat"_s));
    EXPECT_FALSE(m_program.exists(u"Other"_s));
    EXPECT_EQ(m_program.readBytes(u"Tool.dat"_s), "a new tool");
}

TEST_F(UpdateTest, AnOlderOrTheSameReleaseIsPassedOverWithALogLineAndNoQuestion)
{
    serverFile(u"Grumbex"_s, "release 5 of the program");
    sign(5);
    startServer();
    m_answers = { true, false };
    run(false, true);
    ASSERT_EQ(m_questions.size(), 2);
    EXPECT_EQ(m_program.readBytes(u"Update/Grumbex"_s), "release 5 of the program");

    // Validly signed, but older: the server rolls back to release 4, then offers release 5 once more.
    for (const qint32 release : { 4, 5 }) {
        serverFile(u"Grumbex"_s, "release " + QByteArray::number(release) + " of the program, again");
        serverFile(u"Tool.dat"_s, "an older tool");
        sign(release);
        m_questions.clear();
        m_messages.clear();
        const qsizetype retrievedBefore = retrieved().size();
        run(false, true);
        EXPECT_TRUE(m_questions.isEmpty()) << release;
        EXPECT_EQ(retrieved().mid(retrievedBefore), QStringList { u"RETR Manifest.txt"_s });
        EXPECT_TRUE(m_progress.log().contains(
            u"Обновление на сервере (выпуск %1) не новее принятого раньше (выпуск 5): оно не предлагается."_s.arg(
                release)))
            << m_progress.log().toStdString();
        ASSERT_EQ(m_messages.size(), 1);
        EXPECT_EQ(m_messages[0].text, noNewWords);
        EXPECT_EQ(m_program.readBytes(u"Update/Grumbex"_s), "release 5 of the program");
        EXPECT_EQ(m_program.readBytes(u"Tool.dat"_s), "a new tool");
        EXPECT_FALSE(m_program.exists(u"Temp/Update"_s));
    }

    // A newer one is offered.
    sign(6);
    m_questions.clear();
    m_answers = { true, false };
    run(false, true);
    ASSERT_EQ(m_questions.size(), 2);
    EXPECT_EQ(m_program.readBytes(u"Update/Grumbex"_s), "release 5 of the program, again");
    EXPECT_EQ(m_program.readBytes(u"Update/Tool.dat"_s), "an older tool");

    // The highest release is kept with the key it was accepted with: a program that trusts another
    // key takes that key's releases from the first on.
    const UpdateKeys::KeyPair other = UpdateKeys::generate();
    setUpdateKey(QString::fromLatin1(other.publicKey.toBase64()));
    serverFile(u"Manifest.txt"_s, UpdateManifest::build(m_server_folder.root(u"GXUpdate"_s), other.secretKey, 1));
    m_questions.clear();
    m_answers = { false };
    run(false, true);
    EXPECT_EQ(m_questions.size(), 1);
}

TEST_F(UpdateTest, AChangedFileOfTheSameSizeIsOfferedAndAnEqualOneIsNot)
{
    sign();
    m_program.writeBytes(u"Tool.dat"_s, "a new tool");
    m_program.writeBytes(u"Help/Extra.chm"_s, "more HELP");
    m_program.writeBytes(u"Grumbex"_s, "the new program, longer");
    startServer();
    m_answers = { true, false };
    run(false, true);
    ASSERT_EQ(m_questions.size(), 2);
    EXPECT_TRUE(m_questions[0].endsWith(u"Размер обновления: 9 байт"_s)) << m_questions[0].toStdString();
    EXPECT_EQ(retrieved(), (QStringList { u"RETR Manifest.txt"_s, u"RETR Extra.chm"_s }));
    EXPECT_EQ(m_program.readBytes(u"Update/Help/Extra.chm"_s), "more help");

    // All in place: nothing is asked, and the release counts as accepted.
    QDir(m_program.path(u"Update"_s)).removeRecursively();
    m_program.writeBytes(u"Help/Extra.chm"_s, "more help");
    sign(2);
    m_questions.clear();
    run(false, true);
    EXPECT_TRUE(m_questions.isEmpty());
    sign(2);
    m_program.writeBytes(u"Tool.dat"_s, "a NEW tool");
    run(false, true);
    EXPECT_TRUE(m_questions.isEmpty());
    EXPECT_TRUE(m_progress.log().contains(u"(выпуск 2) не новее принятого раньше (выпуск 2)"_s));
}

TEST_F(UpdateTest, ADownloadLongerThanSignedIsStoppedAtTheSignedSize)
{
    sign();
    startServer();
    // Listed in its signed size of 10 bytes, the file has grown to 8 MB by the time it is fetched.
    m_prompts.question = [&](const QString &caption, const QString &) {
        m_questions.append(caption);
        FtpTestFolder::write(m_server_folder.root(u"GXUpdate/Tool.dat"_s), QByteArray(8 * 1024 * 1024, 'f'));
        return true;
    };
    bool fetchingTool = false;
    qint64 mostReceived = 0;
    QObject::connect(&m_client, &FtpClient::status, &m_client,
        [&](const QString &status) { fetchingTool = fetchingTool || status == u"RETR Tool.dat"_s; });
    QObject::connect(&m_client, &FtpClient::packetReceived, &m_client, [&] {
        if (fetchingTool)
            mostReceived = std::max(mostReceived, m_client.bytesReceived());
    });
    const QString error = errorOf([&] { run(false, true); });
    // The client's own words for it; what matters is where it stopped and what it left.
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(m_questions.size(), 1);
    EXPECT_TRUE(fetchingTool);
    EXPECT_LE(mostReceived, 11);
    EXPECT_FALSE(m_program.exists(u"Tool.dat"_s));
    EXPECT_FALSE(m_program.exists(u"Help"_s));
    expectNothingLeft();
    EXPECT_TRUE(m_progress.log().contains(u"Жуткая ошибка!"_s));
}

TEST_F(UpdateTest, UpdateHoldsOnlyTheLatestReleaseAndAFolderInTheWayGoes)
{
    sign();
    // Left by an older release, and by a hostile server's sub-folder named like the program.
    m_program.writeBytes(u"Update/Help/Old.chm"_s, "an older release's help");
    m_program.writeBytes(u"Update/Grumbex/inside"_s, "a folder in the way");
    startServer();
    m_answers = { true, false };
    run(false, true);
    ASSERT_EQ(m_questions.size(), 2);
    EXPECT_EQ(m_program.readBytes(u"Update/Grumbex"_s), "the new program, longer");
    EXPECT_EQ(QDir(m_program.path(u"Update"_s)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        (QStringList { u"Grumbex"_s, u"Help"_s }));
    EXPECT_TRUE(QDir(m_program.path(u"Update/Help"_s)).isEmpty());
}

TEST_F(UpdateTest, AFolderOfTheUserWhereAFileBelongsIsNamedNotRemoved)
{
    sign();
    m_program.writeBytes(u"Tool.dat/mine"_s, "the user's own");
    startServer();
    m_answers = { true, true };
    run(false, true);
    EXPECT_TRUE(m_questions.isEmpty());
    ASSERT_EQ(m_messages.size(), 2);
    EXPECT_TRUE(
        m_messages[0].text.contains(u"В папке программы на месте «Tool.dat» стоит не то, что несёт обновление"_s))
        << m_messages[0].text.toStdString();
    EXPECT_EQ(m_program.readBytes(u"Tool.dat/mine"_s), "the user's own");
    expectNothingLeft();
}

TEST_F(UpdateTest, NamesOfEverySignTheSigningToolAllowsArrive)
{
    removeServerFile(u"Tool.dat"_s);
    serverFile(u"Help/Index_2-a+b.htm"_s, "every sign");
    sign();
    startServer();
    m_answers = { true, false };
    run(false, true);
    ASSERT_EQ(m_questions.size(), 2);
    EXPECT_EQ(m_program.readBytes(u"Help/Index_2-a+b.htm"_s), "every sign");
}

TEST_F(UpdateTest, SwaptailPutsTheUpdateInPlaceAndStartsTheNewProgram)
{
    // The new program tells that it was started.
    serverFile(u"Grumbex"_s, "#!/bin/sh\necho started > \"$(dirname \"$0\")/started\"\n");
    sign();
    QFile::copy(QStringLiteral(SWAPTAIL_PATH), m_program.path(u"Swaptail"_s));
    QFile(m_program.path(u"Swaptail"_s)).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    startServer();
    m_answers = { true, true };
    run(false, true);

    EXPECT_TRUE(m_run.endRequested());
    EXPECT_TRUE(m_information.isEmpty());
    EXPECT_FALSE(m_client.isConnected());
    // The program is ending: no result message.
    EXPECT_TRUE(m_messages.isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_program.exists(u"started"_s); }, 20000));
    EXPECT_EQ(m_program.readBytes(u"Grumbex"_s), "#!/bin/sh\necho started > \"$(dirname \"$0\")/started\"\n");
}

TEST(SizeText, BytesKilobytesAndMegabytes)
{
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(LocalFiles::SizeToText(1023), u"1023 байт"_s);
    EXPECT_EQ(LocalFiles::SizeToText(1536), u"1 Кбайт"_s);
    EXPECT_EQ(LocalFiles::SizeToText(1048575), u"1023 Кбайт"_s);
    EXPECT_EQ(LocalFiles::SizeToText(1572864), u"1.5 Мбайт"_s);
    EXPECT_EQ(LocalFiles::SizeToText(2621440), u"2.5 Мбайт"_s);
    EXPECT_EQ(LocalFiles::SizeToText(Q_INT64_C(1048576) * 1536), u"1,536.0 Мбайт"_s);
    QLocale::setDefault(QLocale(QLocale::German));
    EXPECT_EQ(LocalFiles::SizeToText(2621440), u"2,5 Мбайт"_s);
    QLocale::setDefault(QLocale::system());
}

} // namespace
