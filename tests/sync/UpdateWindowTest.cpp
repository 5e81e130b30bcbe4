// The signed program update through the real window, a real program folder holding the real Swaptail, and a
// real pyftpdlib that plays the maker's server or an attacker who holds that server but not the maker's key.

#include "Controls.h"
#include "PeerProcess.h"
#include "TestFolder.h"
#include "app/TForm1.h"
#include "platform/SettingsKeys.h"
#include "platform/SettingsStore.h"
#include "platform/gui/Dialogs.h"
#include "sync/SyncJob.h"
#include "sync/UpdateKeys.h"
#include "sync/UpdateManifest.h"
#include "sync/gui/SyncArea.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString refusedText = u"Обновление не установлено: оно не прошло проверку подлинности.\r\n"_s;
const QString downloadQuestion = u"Доступно обновление программы."_s;
const QString closeQuestion = u"Чтобы установить обновление надо закрыть программу. Продолжить?"_s;

// A program that writes down which version of it was started.
QByteArray programScript(const QByteArray &version)
{
    return "#!/bin/sh\necho " + version + " > \"$(dirname \"$0\")/started\"\n";
}

} // namespace

class UpdateWindowTest : public QObject
{
    Q_OBJECT

    // The program folder with the old program and Swaptail, the maker's server with release 1 of his update, and
    // the window pointed at both.
    struct Installation
    {
        explicit Installation(const QStringList &serverOptions = {})
        {
            QVERIFY(server.isValid());
            folder.writeBytes(u"Grumbex"_s, programScript("old"));
            QFile::setPermissions(folder.path(u"Grumbex"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QVERIFY(QFile::copy(QStringLiteral(SWAPTAIL_PATH), folder.path(u"Swaptail"_s)));
            QFile::setPermissions(folder.path(u"Swaptail"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

            serverFile(u"Grumbex"_s, programScript("new"));
            serverFile(u"Help/Extra.chm"_s, "more help");
            sign(1);
            peer = std::make_unique<PeerProcess>(peerScript(u"ftp_server.py"_s),
                QStringList { root(), server.path() + u"/commands.log"_s, u"--password"_s, u"word"_s } + serverOptions);

            std::optional<SettingsKey> installation = SettingsStore().openKey(SettingsKeys::installation(), true);
            installation->writeString(u"FTP Host"_s, u"127.0.0.1"_s);
            installation->writeInteger(u"FTP Port"_s, peer->port());
            installation->writeString(u"FTP User"_s, u"grumbex"_s);
            installation->writeString(u"FTP Password"_s, u"word"_s);
            installation->writeString(u"Update Key"_s, QString::fromLatin1(keys.publicKey.toBase64()));
            std::optional<SettingsKey> profile = SettingsStore().openKey(SettingsKeys::profile(), true);
            profile->writeString(u"UserName"_s, u"Игнат"_s);
            profile->writeBool(u"Sended"_s, true);
            form = std::make_unique<TForm1>();
            form->YuSoftLabel4Click();
            // Only the update: the templates and bases are another story.
            child<QCheckBox>(form->syncArea(), u"FlatCheckBox3"_s)->setChecked(false);
        }

        QString root(const QString &name = {}) const { return server.path() + u"/root/"_s + name; }

        void serverFile(const QString &path, const QByteArray &bytes) const
        {
            const QString full = root(u"GXUpdate/"_s + path);
            QDir().mkpath(QFileInfo(full).path());
            QFile file(full);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(bytes), bytes.size());
        }

        // The maker signs what "GXUpdate" holds as the release.
        void sign(qint32 release) const
        {
            QFile::remove(root(u"GXUpdate/Manifest.txt"_s));
            serverFile(u"Manifest.txt"_s, UpdateManifest::build(root(u"GXUpdate"_s), keys.secretKey, release));
        }

        // "Синхронизировать..." with the answers to its questions, until the run has ended.
        QList<Dialogs::Shown> synchronise(const QList<bool> &answers)
        {
            for (const bool answer : answers)
                Dialogs::queueAnswer(answer);
            auto *button = child<QPushButton>(form->syncArea(), u"FlatButton5"_s);
            QTest::mouseClick(button, Qt::LeftButton);
            // The button is off while the run goes on, however it runs.
            if (!QTest::qWaitFor([button] { return button->isEnabled(); }, 60000))
                QTest::qFail("the run did not end", __FILE__, __LINE__);
            return Dialogs::takeShown();
        }

        QString log() const { return child<QPlainTextEdit>(form->syncArea(), u"FlatMemo4"_s)->toPlainText(); }

        // Nothing of a release in the program folder's work folders.
        bool nothingLeft() const { return !folder.exists(u"Temp/Update"_s) && !folder.exists(u"Update"_s); }

        TestFolder folder;
        QTemporaryDir server;
        UpdateKeys::KeyPair keys = UpdateKeys::generate();
        std::unique_ptr<PeerProcess> peer;
        std::unique_ptr<TForm1> form;
    };

    static QStringList captions(const QList<Dialogs::Shown> &shown)
    {
        QStringList texts;
        for (const Dialogs::Shown &box : shown)
            texts.append(box.caption.isEmpty() ? box.text.section(u'\r', 0, 0).section(u'\n', 0, 0) : box.caption);
        return texts;
    }

private slots:
    void init() { Dialogs::setTestMode(true); }
    void cleanup() { Dialogs::setTestMode(false); }

    // Release 2 accepted, the server then offers the validly signed release 1: passed over without a question.
    void anOlderReleaseIsRefused()
    {
        Installation program;
        program.serverFile(u"Grumbex"_s, programScript("release 2"));
        program.sign(2);
        QCOMPARE(captions(program.synchronise({ true, false })),
            (QStringList { downloadQuestion, closeQuestion, u"Information"_s, u"К сожалению новых слов небыло."_s }));
        QCOMPARE(program.folder.readBytes(u"Update/Grumbex"_s), programScript("release 2"));

        program.serverFile(u"Grumbex"_s, programScript("release 1"));
        program.serverFile(u"Help/Extra.chm"_s, "older help");
        program.sign(1);
        QCOMPARE(captions(program.synchronise({})), QStringList { u"К сожалению новых слов небыло."_s });
        QVERIFY2(program.log().contains(
                     u"Обновление на сервере (выпуск 1) не новее принятого раньше (выпуск 2): оно не предлагается."_s),
            qPrintable(program.log()));
        QCOMPARE(program.folder.readBytes(u"Update/Grumbex"_s), programScript("release 2"));
        QCOMPARE(program.folder.readBytes(u"Help/Extra.chm"_s), QByteArray("more help"));
        QVERIFY(!program.folder.exists(u"Temp/Update"_s));
    }

    // A hostile server puts a folder named like the program where the signed program file belongs. Refused, it
    // leaves nothing behind, and the maker's genuine update then goes all the way: Swaptail puts it in place,
    // empties "Update/" and starts the new program.
    void aHostileProgramFolderIsRefusedAndTheGenuineUpdateInstalls()
    {
        Installation program;
        QFile::remove(program.root(u"GXUpdate/Grumbex"_s));
        program.serverFile(u"Grumbex/Grumbex"_s, "in the way");
        program.serverFile(u"Grumbex/Help/page.htm"_s, "deeper still");
        const QList<Dialogs::Shown> refused = program.synchronise({});
        QCOMPARE(refused.size(), 2);
        QCOMPARE(refused[0].kind, Dialogs::Kind::MessageBox);
        QCOMPARE(refused[0].text,
            refusedText
                + u"На сервере нет файла обновления «Grumbex», который подписан в манифесте: выпуск неполон."_s);
        QVERIFY(program.nothingLeft());
        QVERIFY(!program.folder.exists(u"Help/Extra.chm"_s));

        QDir(program.root(u"GXUpdate/Grumbex"_s)).removeRecursively();
        program.serverFile(u"Grumbex"_s, programScript("new"));
        const QList<Dialogs::Shown> installed = program.synchronise({ true, true });
        QCOMPARE(captions(installed), (QStringList { downloadQuestion, closeQuestion }));
        // The window closes for Swaptail, which waits for it, puts the new program in place and starts it.
        QTRY_VERIFY_WITH_TIMEOUT(program.folder.exists(u"started"_s), 30000);
        QCOMPARE(program.folder.readBytes(u"started"_s), QByteArray("new\n"));
        QCOMPARE(program.folder.readBytes(u"Grumbex"_s), programScript("new"));
        QCOMPARE(program.folder.readBytes(u"Help/Extra.chm"_s), QByteArray("more help"));
        QTRY_VERIFY(QDir(program.folder.path(u"Update"_s)).isEmpty());
        QVERIFY(!program.folder.exists(u"Temp/Update"_s));
    }

    // The server withholds a file of the release: none of the rest is put in place.
    void aWithheldFileRefusesTheWholeRelease()
    {
        Installation program;
        QFile::remove(program.root(u"GXUpdate/Help/Extra.chm"_s));
        const QList<Dialogs::Shown> shown = program.synchronise({});
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[0].text,
            refusedText
                + u"На сервере нет файла обновления «Help/Extra.chm», который подписан в манифесте: выпуск неполон."_s);
        QCOMPARE(program.folder.readBytes(u"Grumbex"_s), programScript("old"));
        QVERIFY(program.nothingLeft());
        QVERIFY(!program.folder.exists(u"started"_s));
    }

    // Listed in its signed size, a file has grown to 8 MB by the time it is fetched: the download stops one byte
    // past the signed size, and the run ends with the error.
    void aDownloadIsStoppedAtTheSignedSize()
    {
        // Slow enough that the file grows while the program file before it is on its way.
        Installation program({ u"--throttle"_s, u"131072"_s });
        program.serverFile(u"Grumbex"_s, programScript("new") + QByteArray(256 * 1024, '#'));
        program.sign(1);
        bool grown = false;
        connect(program.form->syncArea()->syncJob(), &SyncJob::logAppended, this, [&](const QString &status) {
            if (status == u"RETR Grumbex"_s && !grown) {
                grown = true;
                program.serverFile(u"Help/Extra.chm"_s, QByteArray(8 * 1024 * 1024, 'f'));
            }
        });
        const QList<Dialogs::Shown> shown = program.synchronise({ true });
        QVERIFY(grown);
        QCOMPARE(captions(shown).first(), downloadQuestion);
        QCOMPARE(shown.last().kind, Dialogs::Kind::Error);
        QVERIFY(!shown.last().text.isEmpty());
        // The client tells in the log that it stopped reading one byte past the signed size.
        const QString log = child<QPlainTextEdit>(program.form->syncArea(), u"FlatMemo4"_s)->toPlainText();
        QVERIFY2(log.contains(u"The server sends more than the 9 bytes expected"_s), qPrintable(log));
        QCOMPARE(program.folder.readBytes(u"Grumbex"_s), programScript("old"));
        QVERIFY(!program.folder.exists(u"Help/Extra.chm"_s));
        QVERIFY(program.nothingLeft());
    }
};

QTEST_MAIN(UpdateWindowTest)
#include "UpdateWindowTest.moc"
