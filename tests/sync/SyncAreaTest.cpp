/*
 * Presses the buttons of the synchronisation area and checks what reaches the FTP server's folder,
 * the settings store and the user's dialogs. Program prepares this in a fixed order: the server
 * starts first, its port and a user profile go into the settings, and then the main window is
 * created. In test mode message boxes are recorded for takeShown, and a dialog that needs an
 * answer gets it from a handler queued before the click. The test of the list of bases does
 * without Program and works on its dialog alone.
 */
#include "sync/gui/SyncArea.h"
#include "Controls.h"
#include "PeerProcess.h"
#include "TestFolder.h"
#include "app/TForm1.h"
#include "platform/Cp1251.h"
#include "platform/SettingsKeys.h"
#include "platform/SettingsStore.h"
#include "platform/gui/Dialogs.h"
#include "sync/SyncJob.h"
#include "sync/gui/TForm4.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Program writes the server's address and account under this key. The backslashes are doubled for
// C++ alone; the path itself has single ones.
const QString installationKey = u"\\Software\\Tamzor\\Grumbex\\Installation"_s;

// A file that cannot be opened gives the same empty result as an empty one, so a test has to look
// for expected content and not just compare two reads.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The synchronisation area of the real window against a real pyftpdlib on 127.0.0.1.
class SyncAreaTest : public QObject
{
    Q_OBJECT

    struct Program
    {
        Program()
        {
            QVERIFY(server.isValid());
            // The folder is passed to the server as its root, so it has to exist before the server
            // starts. The command log lies beside it, outside what clients can see.
            QDir(server.path()).mkpath(u"root"_s);
            peer = std::make_unique<PeerProcess>(peerScript(u"ftp_server.py"_s),
                QStringList {
                    server.path() + u"/root"_s, server.path() + u"/commands.log"_s, u"--password"_s, u"word"_s });
            std::optional<SettingsKey> installation = SettingsStore().openKey(installationKey, true);
            installation->writeString(u"FTP Host"_s, u"127.0.0.1"_s);
            // The port is known once the server process runs, which is why the server is started
            // before the settings are written.
            installation->writeInteger(u"FTP Port"_s, peer->port());
            installation->writeString(u"FTP User"_s, u"grumbex"_s);
            installation->writeString(u"FTP Password"_s, u"word"_s);
            std::optional<SettingsKey> profile = SettingsStore().openKey(SettingsKeys::profile(), true);
            profile->writeString(u"UserName"_s, u"Игнат"_s);
            // With this flag false the first run sends the profile as a record; the second run in
            // the same window then adds none.
            profile->writeBool(u"Sended"_s, false);
            form = std::make_unique<TForm1>();
            form->YuSoftLabel4Click();
        }

        // Looks up a control by its object name inside the synchronisation area alone. The names
        // are not unique in the program: FlatCheckBox1, for one, is found in two different dialogs
        // below.
        template<typename T = QWidget>
        T *control(const QString &name) const
        {
            return child<T>(form->syncArea(), name);
        }

        // Reads the user list from the server's disk, past FTP, so the check does not depend on
        // the client under test.
        QByteArray users() const { return fileBytes(server.path() + u"/root/GXusers.lst"_s); }

        // Presses "Синхронизировать..." and waits until the run is over.
        void synchronise() const
        {
            // The click starts the run and returns; qWaitFor then keeps the event loop turning, so
            // the window goes on working until the run ends or a minute has passed.
            QTest::mouseClick(control<QPushButton>(u"FlatButton5"_s), Qt::LeftButton);
            QVERIFY(QTest::qWaitFor([this] { return !form->syncArea()->isSyncRunning(); }, 60000));
        }

        // Members are destroyed from the last to the first: the window goes before the server
        // process it talks to, and that process before the folder it serves. Keep this order.
        TestFolder folder;
        QTemporaryDir server;
        std::unique_ptr<PeerProcess> peer;
        std::unique_ptr<TForm1> form;
    };

private slots:
    // Qt Test calls init and cleanup around each test, and around each row of a data-driven one.
    // Outside test mode a message box would wait for a user.
    void init() { Dialogs::setTestMode(true); }
    void cleanup() { Dialogs::setTestMode(false); }

    void aRunThroughTheWindowAppendsTheProfileOnce()
    {
        Program program;
        program.control<QCheckBox>(u"FlatCheckBox2"_s)->setChecked(false);
        auto *button = program.control<QPushButton>(u"FlatButton5"_s);
        QVERIFY(button->isEnabled());

        // Pressed again while the run waits for the server: the button is off and a press does nothing.
        QList<bool> enabledDuringRun;
        // Each new log line notes whether the button is enabled and presses it again. The press is
        // queued, so it happens from the event loop and not in the middle of the signal.
        const QMetaObject::Connection watch
            = connect(program.form->syncArea()->syncJob(), &SyncJob::logAppended, this, [&enabledDuringRun, button] {
                  enabledDuringRun.append(button->isEnabled());
                  QMetaObject::invokeMethod(button, &QPushButton::click, Qt::QueuedConnection);
              });
        program.synchronise();
        // The connection hangs on the test object, which outlives this function, while the lambda
        // refers to a local list. It also keeps the second run below free of extra presses.
        QObject::disconnect(watch);

        // Without this check an empty list would pass the next one, though nothing had been
        // observed.
        QVERIFY(!enabledDuringRun.isEmpty());
        QVERIFY(!enabledDuringRun.contains(true));
        QVERIFY(button->isEnabled());
        const QByteArray users = program.users();
        // The marker stands once in a record, so a count of 1 means that the repeated presses
        // added no second one. The name is compared in Windows-1251, the encoding of the file, on
        // a line of its own.
        QCOMPARE(users.count("--==#{[1234567890987654321]}#==--"), 1);
        QVERIFY(users.contains(Cp1251::encode(u"\r\nИгнат\r\n"_s)));

        // takeShown also empties the record, so the count after the second run covers that run
        // alone.
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Dialogs::Kind::MessageBox);
        QCOMPARE(shown[0].caption, QString());
        QCOMPARE(
            shown[0].text, u"К сожалению новых слов небыло.\n\rНе забудьте отключиться от интернета (если надо)"_s);

        // What the window shows: every step done, the first lit, the gauge full, the log from its start.
        auto *steps = program.control<QListWidget>(u"FlatCheckListBox1"_s);
        QVERIFY(!steps->isEnabled());
        QCOMPARE(steps->count(), 11);
        for (int step = 0; step < steps->count(); ++step)
            QVERIFY2(steps->item(step)->checkState() == Qt::Checked, qPrintable(steps->item(step)->text()));
        QCOMPARE(steps->currentRow(), 0);
        auto *gauge = program.control<QProgressBar>(u"FlatGauge2"_s);
        QCOMPARE(gauge->value(), gauge->maximum());
        auto *log = program.control<QPlainTextEdit>(u"FlatMemo4"_s);
        QVERIFY(log->toPlainText().startsWith(u"Log start at "_s));
        // "word" is the password Program stored; it must not appear in the log shown to the user.
        QVERIFY(!log->toPlainText().contains(u"word"_s));
        QVERIFY(log->textCursor().atEnd());
        // The templates and the base went up, the server's folder of bases made.
        QVERIFY(QFile::exists(program.server.path() + u"/root/Mask.txt"_s));
        QVERIFY(QFile::exists(program.server.path() + u"/root/BD/1.txt"_s));

        // A second run sends no record.
        program.synchronise();
        QCOMPARE(program.users(), users);
        QCOMPARE(Dialogs::takeShown().size(), 1);
    }

    void cancelWithoutARunChangesNothing()
    {
        Program program;
        auto *log = program.control<QPlainTextEdit>(u"FlatMemo4"_s);
        const QString before = log->toPlainText();
        QTest::mouseClick(program.control<QPushButton>(u"FlatButton6"_s), Qt::LeftButton);
        QCOMPARE(log->toPlainText(), before);
        QVERIFY(Dialogs::takeShown().isEmpty());
        QVERIFY(!program.form->syncArea()->isSyncRunning());
    }

    // "80a" is not a whole number, so 23 is stored in its place. The last row shows that the port
    // is kept even when the proxy is switched off.
    void theProxyIsSetAndStored_data()
    {
        QTest::addColumn<bool>("useProxy");
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("storedPort");
        QTest::newRow("proxy") << true << u"3128"_s << 3128;
        QTest::newRow("port not a whole number") << true << u"80a"_s << 23;
        QTest::newRow("no proxy") << false << u"8080"_s << 8080;
    }

    void theProxyIsSetAndStored()
    {
        QFETCH(bool, useProxy);
        QFETCH(QString, port);
        QFETCH(int, storedPort);
        Program program;
        bool mailControlsHidden = false;
        // Queued before the click, because the dialog opens and closes within it:
        // mailControlsHidden is read straight afterwards.
        Dialogs::queueDialogHandler([&](QDialog *dialog) {
            // isVisibleTo asks whether the control would show if the dialog did, so the answer
            // does not depend on the dialog being on screen. The mail field must be hidden and the
            // proxy host visible.
            mailControlsHidden = !child(dialog, u"FlatEdit1"_s)->isVisibleTo(dialog)
                && child(dialog, u"FlatEdit3"_s)->isVisibleTo(dialog);
            child<QCheckBox>(dialog, u"FlatCheckBox1"_s)->setChecked(useProxy);
            child<QLineEdit>(dialog, u"FlatEdit3"_s)->setText(u"proxy.example"_s);
            child<QLineEdit>(dialog, u"FlatEdit4"_s)->setText(port);
            QTest::mouseClick(child<QPushButton>(dialog, u"FlatButton1"_s), Qt::LeftButton);
        });
        QTest::mouseClick(program.control<QPushButton>(u"FlatButton8"_s), Qt::LeftButton);
        QVERIFY(mailControlsHidden);

        const FtpSettings &connection = program.form->syncArea()->ftpSettings();
        // The connection gets an empty host when the proxy is off, while the store below keeps the
        // typed one for the next time.
        QCOMPARE(connection.proxyHost, useProxy ? u"proxy.example"_s : QString());
        QCOMPARE(connection.proxyPort, storedPort);
        std::optional<SettingsKey> key = SettingsStore().openKey(SettingsKeys::program(), false);
        QVERIFY(key);
        QCOMPARE(key->readBool(u"Proxy"_s), useProxy);
        QCOMPARE(key->readString(u"Proxy Host"_s), u"proxy.example"_s);
        QCOMPARE(key->readInteger(u"Proxy Port"_s), storedPort);
        // The mail server dialog is whole again for the letter.
        const QList<QDialog *> dialogs = program.form->findChildren<QDialog *>(u"Form3"_s);
        // One dialog serves both the proxy and the letter, so what was hidden for the proxy has to
        // be shown again.
        QCOMPARE(dialogs.size(), 1);
        QVERIFY(child(dialogs[0], u"FlatEdit1"_s)->isVisibleTo(dialogs[0]));
    }

    void aClickNeverMakesABaseGrayed()
    {
        TForm4 dialog;
        dialog.setEntries({ { u"Старая"_s, SyncExchange::Choice::Grayed },
            { u"Новая"_s, SyncExchange::Choice::Checked }, { u"Лишняя"_s, SyncExchange::Choice::Unchecked } });
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.windowTitle(), u"Список баз данных"_s);
        auto *list = child<QListWidget>(&dialog, u"CheckListBox1"_s);
        // Space toggles the current row. Grayed becomes Checked, Checked becomes Unchecked and
        // Unchecked becomes Checked, so no press leads back to Grayed.
        for (int row = 0; row < 3; ++row) {
            list->setCurrentRow(row);
            QTest::keyClick(list, Qt::Key_Space);
        }
        QList<SyncExchange::Choice> choices;
        for (const SyncExchange::BaseEntry &entry : dialog.entries())
            choices.append(entry.choice);
        QCOMPARE(choices,
            (QList<SyncExchange::Choice> {
                SyncExchange::Choice::Checked, SyncExchange::Choice::Unchecked, SyncExchange::Choice::Checked }));
        QVERIFY(!child<QCheckBox>(&dialog, u"FlatCheckBox1"_s)->isChecked());
        QCOMPARE(child<QPushButton>(&dialog, u"Button1"_s)->text(), u"Да будет так"_s);
        QCOMPARE(child<QPushButton>(&dialog, u"Button2"_s)->text(), u"Отмена"_s);
    }
};

// Supplies main with the application object that widgets need. The .moc file is included after it
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(SyncAreaTest)
#include "SyncAreaTest.moc"
