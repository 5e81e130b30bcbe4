/*
 * Starts the main window on temporary program folders in different states and checks what start-up
 * leaves behind: installed files, the list of word bases, messages, the profile dialog and the
 * proxy settings. Each test prepares files or stored settings first and then constructs TForm1,
 * since the constructor does the start-up work. Results are read from the folder, the form's
 * controls and the messages collected by Dialogs in test mode. Where a test needs a second start,
 * the first form is destroyed by an inner scope before the next one is made.
 */
#include "Controls.h"
#include "TestFolder.h"
#include "app/TForm1.h"
#include "app/TForm2.h"
#include "platform/SettingsKeys.h"
#include "platform/SettingsStore.h"
#include "platform/gui/Dialogs.h"
#include "sync/FtpClient.h"
#include "sync/gui/SyncArea.h"
#include "words/BaseCatalogue.h"
#include "words/gui/EditorArea.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Reads resources (":/...") as well as disk files. A file that cannot be opened gives an empty
// array, just as an empty file does, so a caller that must tell them apart needs a check of its
// own.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Equality covers both fields, so a file rewritten with identical bytes still counts as changed
// through its modification time.
struct FileState
{
    QByteArray bytes;
    QDateTime modified;
    bool operator==(const FileState &) const = default;
};

// Every file under the folder with its content and modification time.
QMap<QString, FileState> snapshot(const QString &folder)
{
    QMap<QString, FileState> files;
    // Only files are listed, hidden ones included; an added empty folder would go unnoticed. The
    // map is keyed by path, so the order of iteration does not affect a comparison.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        files.insert(info.filePath(), { fileBytes(info.filePath()), info.lastModified() });
    }
    return files;
}

// Returns the row texts of the list of bases and, if asked, fills in the check states in the same
// row order.
QStringList catalogue(const TForm1 &form, QList<Qt::CheckState> *checks = nullptr)
{
    if (checks)
        *checks = rowChecks(catalogueView(form));
    return rowTexts(catalogueView(form));
}

} // namespace

class StartUpTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { Dialogs::setTestMode(true); }
    void cleanup() { Dialogs::setTestMode(false); }

    void firstStartInstallsTheDefaultFiles()
    {
        TestFolder folder;
        TForm1 form;
        QVERIFY(Dialogs::takeShown().isEmpty());

        const struct
        {
            QString path;
            QString resource;
        } files[] = {
            { u"Cursor.ani"_s, u":/CURS/ANI1"_s },
            { u"DOG.ani"_s, u":/CURS/ANI2"_s },
            { u"Hand.ani"_s, u":/CURS/ANI3"_s },
            { u"E-mail.avi"_s, u":/AVI/AVI"_s },
            { u"Help/Grumbex.chm"_s, u":/HELPS/HELPS"_s },
            { u"Mask.txt"_s, u":/TEXTS/MASK"_s },
            { u"BD/1.txt"_s, u":/TEXTS/BASE1"_s },
            { u"Swaptail"_s, u":/UPD/UPD"_s },
            { u"SMTP.ini"_s, u":/TEXTS/SMTP"_s },
        };
        for (const auto &file : files) {
            QVERIFY2(folder.exists(file.path), qPrintable(file.path));
            const QByteArray resource = fileBytes(file.resource);
            // Without this check a missing resource and an empty installed file would both read as
            // empty and compare equal.
            QVERIFY2(!resource.isEmpty(), qPrintable(file.resource));
            QCOMPARE(folder.readBytes(file.path), resource);
        }
        // The comparison with the source file and the fixed sizes catch a wrong resource, which
        // the loop above cannot: it only shows that the copy equals whatever is built in.
        QCOMPARE(folder.readBytes(u"Mask.txt"_s), fileBytes(QStringLiteral(GRUMBEX_DATA_DIR "/Mask.txt")));
        QCOMPARE(folder.readBytes(u"Mask.txt"_s).size(), 1493);
        QCOMPARE(folder.readBytes(u"BD/1.txt"_s).size(), 1010);
        QCOMPARE(folder.readBytes(u"Swaptail"_s), fileBytes(QStringLiteral(SWAPTAIL_PATH)));
        QVERIFY(QFileInfo(folder.path(u"Swaptail"_s)).isExecutable());

        const QByteArray smtp = folder.readBytes(u"SMTP.ini"_s);
        QVERIFY(smtp.startsWith('['));
        // Pins the layout byte for byte: CRLF line ends, server before port, an empty line between
        // sections and no line end after the last port.
        QVERIFY(smtp.contains("]\r\nserver="));
        QVERIFY(smtp.contains("\r\nport=25\r\n\r\n["));
        QVERIFY(smtp.endsWith("\r\nport=25"));

        QList<Qt::CheckState> checks;
        // The row shows the base's display name, not its file name 1.txt.
        QCOMPARE(catalogue(form, &checks), QStringList { u"Прикольные"_s });
        QCOMPARE(checks, QList<Qt::CheckState> { Qt::Checked });
        QCOMPARE(form.editorArea()->currentBase(), u"Прикольные"_s);
    }

    void secondStartChangesNoFile()
    {
        TestFolder folder;
        {
            TForm1 first;
        }
        const QMap<QString, FileState> before = snapshot(folder.path());
        // The nine files of the first-start test and nothing else, so the settings store does not
        // lie among them.
        QCOMPARE(before.size(), 9);
        {
            TForm1 second;
        }
        QCOMPARE(snapshot(folder.path()), before);
    }

    void missingFilesComeBackAndOthersStay()
    {
        TestFolder folder;
        {
            TForm1 first;
        }
        // An edited file has to survive, while the three removed below have to return.
        folder.writeBytes(u"Mask.txt"_s, "%0 - %5\r\n");
        QVERIFY(QFile::remove(folder.path(u"BD/1.txt"_s)));
        QVERIFY(QFile::remove(folder.path(u"Swaptail"_s)));
        QVERIFY(QFile::remove(folder.path(u"Help/Grumbex.chm"_s)));
        // The first line is the display name. 0.txt is listed before 1.txt, so this base becomes
        // the first row and the current one.
        folder.writeLines(u"BD/0.txt"_s, { u"Моя"_s, u"11хрюк"_s });

        TForm1 form;
        QCOMPARE(folder.readBytes(u"Mask.txt"_s), QByteArray("%0 - %5\r\n"));
        QCOMPARE(folder.readBytes(u"BD/1.txt"_s), fileBytes(u":/TEXTS/BASE1"_s));
        QCOMPARE(folder.readBytes(u"Swaptail"_s), fileBytes(u":/UPD/UPD"_s));
        QVERIFY(folder.exists(u"Help/Grumbex.chm"_s));
        QList<Qt::CheckState> checks;
        QCOMPARE(catalogue(form, &checks), (QStringList { u"Моя"_s, u"Прикольные"_s }));
        QCOMPARE(checks, (QList<Qt::CheckState> { Qt::Checked, Qt::Checked }));
        QCOMPARE(form.editorArea()->currentBase(), u"Моя"_s);
    }

    void filesOfAnotherLetterCaseCount()
    {
        TestFolder folder;
        folder.writeBytes(u"mask.TXT"_s, "%5\r\n");
        folder.writeLines(u"bd/1.TXT"_s, { u"Своя"_s });
        TForm1 form;
        // Installing under the program's own spelling would put a second Mask.txt and a BD folder
        // beside the existing ones.
        QVERIFY(!folder.exists(u"Mask.txt"_s));
        QVERIFY(!folder.exists(u"BD"_s));
        QCOMPARE(catalogue(form), QStringList { u"Своя"_s });
    }

    void unwritableFileEndsTheSequence()
    {
        TestFolder folder;
        // A plain file named BD makes it impossible to create BD/1.txt. Mask.txt is installed
        // before that point; Swaptail and SMTP.ini would come after it and are therefore absent.
        // The constructor still finishes, with one message and an empty list.
        folder.writeBytes(u"BD"_s, "a file where the folder should be");
        TForm1 form;
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Dialogs::Kind::Error);
        QCOMPARE(shown[0].text, u"Cannot create file "_s + folder.path(u"BD/1.txt"_s));
        QVERIFY(folder.exists(u"Mask.txt"_s));
        QVERIFY(!folder.exists(u"Swaptail"_s));
        QVERIFY(!folder.exists(u"SMTP.ini"_s));
        QVERIFY(catalogue(form).isEmpty());
    }

    void emptyCatalogueIsAnError()
    {
        TestFolder folder;
        // A folder takes the name 1.txt, so installation passes over it without an error and goes
        // on to SMTP.ini, but there is no base file to list.
        QVERIFY(QDir().mkpath(folder.path(u"BD/1.txt"_s)));
        TForm1 form;
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, u"List index out of bounds (0)"_s);
        QVERIFY(folder.exists(u"SMTP.ini"_s));
    }

    void rebuildChecksEveryEntryAndSkipsFilesWithoutLines()
    {
        TestFolder folder;
        // With no first line this file has no display name and gets no row: three files give two
        // rows, from 1.txt and 2.txt.
        folder.writeBytes(u"BD/0.txt"_s, QByteArray());
        folder.writeLines(u"BD/2.txt"_s, { u"Прикольные"_s });
        TForm1 form;
        QAbstractItemView *list = catalogueView(form);
        QCOMPARE(catalogue(form), (QStringList { u"Прикольные"_s, u"Прикольные"_s }));
        setRowChecked(list, 0, false);
        QCOMPARE(rowChecks(list).first(), Qt::Unchecked);
        // The rebuild does not carry over the unchecked state set above; the row comes back
        // checked.
        form.catalogue()->UpdateListBD();
        QCOMPARE(rowChecks(list).first(), Qt::Checked);
        // Two files with the same display name both resolve to the first in listing order.
        QCOMPARE(form.catalogue()->GetFileNamebyname(u"Прикольные"_s), folder.path(u"BD/1.txt"_s));
    }

    void profileIsAskedForUntilSaved()
    {
        TestFolder folder;
        QStringList asked;
        // Each queued handler answers one dialog, so one is queued ahead of every step that opens
        // the dialog. Both handlers log the dialog's class name, which makes the length of the
        // list the number of times the profile was asked for.
        const auto leave = [&asked](QDialog *dialog) {
            asked.append(QString::fromLatin1(dialog->metaObject()->className()));
            dialog->findChild<QPushButton *>(u"Button2"_s)->click();
        };
        const auto save = [&asked](QDialog *dialog) {
            asked.append(QString::fromLatin1(dialog->metaObject()->className()));
            dialog->findChild<QLineEdit *>(u"Edit1"_s)->setText(u"Вася"_s);
            dialog->findChild<QLineEdit *>(u"Edit2"_s)->setText(u"Москва"_s);
            dialog->findChild<QPushButton *>(u"Button1"_s)->click();
        };

        Dialogs::queueDialogHandler(leave);
        {
            TForm1 form;
            QCOMPARE(asked, QStringList { u"TForm2"_s });
            auto *sync = form.findChild<QPushButton *>(u"FlatButton5"_s);
            QVERIFY(!sync->isEnabled());

            Dialogs::queueDialogHandler(leave);
            form.findChild<QPushButton *>(u"FlatButton7"_s)->click();
            QVERIFY(!sync->isEnabled());
            Dialogs::queueDialogHandler(save);
            form.findChild<QPushButton *>(u"FlatButton7"_s)->click();
            QVERIFY(sync->isEnabled());
            // One dialog from the constructor and two from FlatButton7; only the saved one enabled
            // the sync button.
            QCOMPARE(asked.size(), 3);
        }
        TForm1 again;
        // Still three: the saved profile is found, so this start opens no dialog.
        QCOMPARE(asked.size(), 3);
        QVERIFY(again.findChild<QPushButton *>(u"FlatButton5"_s)->isEnabled());
    }

    void storedProxyIsApplied_data()
    {
        QTest::addColumn<bool>("proxy");
        QTest::addColumn<QString>("host");
        QTest::newRow("proxy on") << true << u"proxy.example"_s;
        // The host and port are stored in this row too, yet an empty host and port 0 are expected:
        // the switch decides, not the presence of values.
        QTest::newRow("proxy off") << false << u""_s;
    }

    void storedProxyIsApplied()
    {
        QFETCH(bool, proxy);
        QFETCH(QString, host);
        TestFolder folder;
        {
            // The block closes the key before the form reads the store.
            std::optional<SettingsKey> key = SettingsStore().openKey(SettingsKeys::program(), true);
            QVERIFY(key);
            key->writeBool(u"Proxy"_s, proxy);
            key->writeString(u"Proxy Host"_s, u"proxy.example"_s);
            key->writeInteger(u"Proxy Port"_s, 3128);
        }
        TForm1 form;
        QCOMPARE(form.syncArea()->ftpSettings().proxyHost, host);
        QCOMPARE(form.syncArea()->ftpSettings().proxyPort, proxy ? 3128 : 0);
        QVERIFY(Dialogs::takeShown().isEmpty());
    }

    // A proxy stored without its port (a store the program did not write whole) takes the port that
    // the proxy dialog gives a field without a number.
    void aStoredProxyWithoutItsPortTakes23()
    {
        TestFolder folder;
        {
            std::optional<SettingsKey> key = SettingsStore().openKey(SettingsKeys::program(), true);
            QVERIFY(key);
            key->writeBool(u"Proxy"_s, true);
            key->writeString(u"Proxy Host"_s, u"proxy.example"_s);
        }
        TForm1 form;
        QCOMPARE(form.syncArea()->ftpSettings().proxyHost, u"proxy.example"_s);
        QCOMPARE(form.syncArea()->ftpSettings().proxyPort, 23);
        QVERIFY(Dialogs::takeShown().isEmpty());
    }

    // The store holds passwords: one that others may read is made the user's alone at start-up.
    void aStoreOpenToOthersIsNarrowedAtStartUp()
    {
        TestFolder folder;
        {
            std::optional<SettingsKey> key = SettingsStore().openKey(SettingsKeys::installation(), true);
            QVERIFY(key);
            // Writing a value makes sure the store file exists before its permissions are widened.
            key->writeString(u"FTP Password"_s, u"secret"_s);
        }
        const QString store = SettingsStore::defaultPath();
        QVERIFY(
            QFile(store).setPermissions(QFile::permissions(store) | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        TForm1 form;
        // Qt reports the owner's rights a second time as User flags when the file belongs to the
        // current user, so both sets are listed. The exact comparison fails if a group or other
        // bit remains.
        QCOMPARE(QFile::permissions(store),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    }

    void storedValueOfTheWrongTypeEndsStartUp()
    {
        TestFolder folder;
        {
            std::optional<SettingsKey> key = SettingsStore().openKey(SettingsKeys::program(), true);
            QVERIFY(key);
            key->writeBool(u"Proxy"_s, true);
            // Start-up reads the host as text. The stored number is refused, not converted to
            // "8080", and the single message names the value concerned.
            key->writeInteger(u"Proxy Host"_s, 8080);
        }
        TForm1 form;
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Dialogs::Kind::Error);
        QCOMPARE(shown[0].text, u"Invalid data type for 'Proxy Host'"_s);
    }
};

QTEST_MAIN(StartUpTest)
#include "StartUpTest.moc"
