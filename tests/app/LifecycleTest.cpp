#include "Controls.h"
#include "PeerProcess.h"
#include "TestFolder.h"
#include "app/TForm1.h"
#include "mail/gui/LetterArea.h"
#include "platform/Cp1251.h"
#include "platform/SettingsKeys.h"
#include "platform/SettingsStore.h"
#include "platform/gui/Dialogs.h"
#include "sync/SyncJob.h"
#include "sync/UpdateKeys.h"
#include "sync/UpdateManifest.h"
#include "sync/gui/SyncArea.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

QString syncPeer(const QString &name)
{
    return QStringLiteral(GRUMBEX_SYNC_PEERS_DIR "/") + name;
}

QString mailPeer(const QString &name)
{
    return QStringLiteral(GRUMBEX_MAIL_PEERS_DIR "/") + name;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

} // namespace

// The window's jobs as a user lives them: a letter and a synchronisation at the same time, and the
// window closed while they run or because an update is to be put in place.
class LifecycleTest : public QObject
{
    Q_OBJECT

    // The program with a profile, its FTP server a real pyftpdlib serving a root of its own and its
    // only mail service the SMTP peer given.
    struct Program
    {
        explicit Program(int smtpPort = 0, const QStringList &ftpOptions = {})
        {
            QVERIFY(server.isValid());
            QDir(server.path()).mkpath(u"root"_s);
            folder.writeBytes(
                u"SMTP.ini"_s, "[Local]\r\nserver=127.0.0.1\r\nport=" + QByteArray::number(smtpPort) + "\r\n");
            std::optional<SettingsKey> profile = SettingsStore().openKey(SettingsKeys::profile(), true);
            profile->writeString(u"UserName"_s, u"Игнат"_s);
            profile->writeBool(u"Sended"_s, true);
            ftpOptions_ = ftpOptions;
        }

        void startFtp()
        {
            ftp = std::make_unique<PeerProcess>(syncPeer(u"ftp_server.py"_s),
                QStringList { root(), server.path() + u"/commands.log"_s, u"--password"_s, u"word"_s } + ftpOptions_);
            std::optional<SettingsKey> installation
                = SettingsStore().openKey(u"\\Software\\Tamzor\\Grumbex\\Installation"_s, true);
            installation->writeString(u"FTP Host"_s, u"127.0.0.1"_s);
            installation->writeInteger(u"FTP Port"_s, ftp->port());
            installation->writeString(u"FTP User"_s, u"grumbex"_s);
            installation->writeString(u"FTP Password"_s, u"word"_s);
            form = std::make_unique<TForm1>();
            form->show();
        }

        QString root(const QString &name = {}) const { return server.path() + u"/root/"_s + name; }

        template<typename T = QWidget>
        T *control(const QString &name) const
        {
            return child<T>(form.get(), name);
        }

        void synchronise(bool bases, bool update) const
        {
            form->YuSoftLabel4Click();
            control<QCheckBox>(u"FlatCheckBox3"_s)->setChecked(bases);
            control<QCheckBox>(u"FlatCheckBox2"_s)->setChecked(update);
            QTest::mouseClick(control<QPushButton>(u"FlatButton5"_s), Qt::LeftButton);
        }

        void sendLetter() const
        {
            form->YuSoftLabel3Click();
            child<QLineEdit>(form->letterArea(), u"FlatEdit1"_s)->setText(u"drug@example.org"_s);
            QTest::mouseClick(child<QPushButton>(form->letterArea(), u"FlatButton4"_s), Qt::LeftButton);
        }

        QString syncLog() const { return child<QPlainTextEdit>(form->syncArea(), u"FlatMemo4"_s)->toPlainText(); }

        TestFolder folder;
        QTemporaryDir server;
        QStringList ftpOptions_;
        std::unique_ptr<PeerProcess> ftp;
        std::unique_ptr<TForm1> form;
    };

private slots:
    void init() { Dialogs::setTestMode(true); }
    void cleanup() { Dialogs::setTestMode(false); }

    // A letter whose server never greets does not hold up a synchronisation started after it: the
    // run ends while the letter still waits, and the window goes on meanwhile. Closing the window
    // then gives the letter up.
    void aLetterAndASynchronisationAtOnce()
    {
        PeerProcess silentSmtp(mailPeer(u"bad_server.py"_s), { u"silent"_s });
        Program program(silentSmtp.port());
        writeFile(program.root(u"Mask.txt"_s), QByteArray(100 * 1024, 'm') + "\r\n");
        program.startFtp();

        program.sendLetter();
        QVERIFY(program.form->letterArea()->isSending());
        program.synchronise(true, false);
        QVERIFY(program.form->syncArea()->isSyncRunning());
        // The window answers while both wait: the areas can be switched.
        program.form->YuSoftLabel1Click();
        QVERIFY(child(program.form.get(), u"ScrollBox1"_s)->isVisible());

        QTRY_VERIFY_WITH_TIMEOUT(!program.form->syncArea()->isSyncRunning(), 60000);
        QVERIFY(program.form->letterArea()->isSending());
        QVERIFY2(program.syncLog().contains(u"Received 102402 Bytes"_s), qPrintable(program.syncLog()));
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown[0].text.startsWith(u"Было добавлено 1 новых слов."_s));

        QElapsedTimer clock;
        clock.start();
        program.form.reset();
        QVERIFY(clock.elapsed() < 5000);
    }

    // Closed in the middle of a download: the window goes at once, the run with it, and no file is
    // left half-written.
    void closingDuringASynchronisation()
    {
        Program program(0, { u"--throttle"_s, QString::number(256 * 1024) });
        writeFile(program.root(u"Mask.txt"_s), QByteArray(4 * 1024 * 1024, 'm'));
        program.startFtp();
        const QByteArray mask = program.folder.readBytes(u"Mask.txt"_s);
        program.synchronise(true, false);
        QTRY_VERIFY_WITH_TIMEOUT(program.syncLog().contains(u"RETR Mask.txt"_s), 30000);
        QTest::qWait(300);

        QElapsedTimer clock;
        clock.start();
        program.form->close();
        program.form.reset();
        QVERIFY(clock.elapsed() < 5000);
        QCOMPARE(program.folder.readBytes(u"Mask.txt"_s), mask);
        QCOMPARE(QDir(program.folder.path(u"Temp"_s)).entryList(QDir::Files | QDir::Hidden), QStringList());
        QVERIFY(Dialogs::takeShown().isEmpty());
    }

    // Yes to the update and Yes to closing: the run ends, the window closes, and Swaptail puts the
    // new program in place.
    void closingAfterAnAcceptedUpdate()
    {
        Program program;
        const UpdateKeys::KeyPair keys = UpdateKeys::generate();
        SettingsStore()
            .openKey(u"\\Software\\Tamzor\\Grumbex\\Installation"_s, true)
            ->writeString(u"Update Key"_s, QString::fromLatin1(keys.publicKey.toBase64()));
        writeFile(program.root(u"GXUpdate/Grumbex"_s), "the new program, longer than the old one");
        writeFile(program.root(u"GXUpdate/Manifest.txt"_s),
            UpdateManifest::build(program.root(u"GXUpdate"_s), keys.secretKey, 1));
        program.startFtp();
        program.folder.writeBytes(u"Grumbex"_s, "the old program");
        QFile::remove(program.folder.path(u"Swaptail"_s));
        QVERIFY(QFile::copy(QStringLiteral(SWAPTAIL_PATH), program.folder.path(u"Swaptail"_s)));

        Dialogs::queueAnswer(true);
        Dialogs::queueAnswer(true);
        program.synchronise(false, true);
        QTRY_VERIFY_WITH_TIMEOUT(!program.form->isVisible(), 60000);
        QVERIFY(!program.form->syncArea()->isSyncRunning());
        QTRY_COMPARE_WITH_TIMEOUT(
            program.folder.readBytes(u"Grumbex"_s), QByteArray("the new program, longer than the old one"), 30000);
        program.form.reset();
    }
};

QTEST_MAIN(LifecycleTest)
#include "LifecycleTest.moc"
