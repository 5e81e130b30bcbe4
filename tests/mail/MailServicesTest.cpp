/*
 * Exercises the choice and adding of mail services through the real main form: the popup menu
 * picks a service, the dialog adds one. Results are read back from three places: the catalogue
 * SMTP.ini in a test folder, the values of the program key, and the settings the form's letter
 * area holds. A typical test makes the folder, starts the form, rewrites the catalogue and then
 * acts through the menu. Handlers that answer a modal dialog have to be queued before the action
 * that opens it, and messages shown on the way are collected afterwards with takeShown.
 */
#include "mail/MailServices.h"
#include "Controls.h"
#include "TestFolder.h"
#include "app/TForm1.h"
#include "mail/SmtpClient.h"
#include "mail/gui/LetterArea.h"
#include "platform/Cp1251.h"
#include "platform/InstallSettings.h"
#include "platform/SettingsKeys.h"
#include "platform/SettingsStore.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/TForm3.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace Qt::Literals::StringLiterals;

// What the mail server dialog's fields are to hold; a null text leaves that field alone.
struct DialogFields
{
    // A default QString is null and is skipped, while u""_s is empty but not null and so clears
    // the field. Some rows fill this struct by position, so the order of the members matters.
    QString name {};
    QString server {};
    QString port {};
    // This has no "leave alone" value: with the default false, a box still checked from an earlier
    // use of the dialog gets unchecked.
    bool proxy = false;
    QString proxyHost {};
    QString proxyPort {};
    QString proxyString {};
    // The entry of "Шифрование", or -1 to leave it.
    int encryption = -1;
    // Left null when a test adds a service again, so that the dialog's own remembered login is
    // used.
    QString login {};
    QString password {};
};
// Lets the struct travel through QTest::addColumn and QFETCH, which hold their values by meta
// type.
Q_DECLARE_METATYPE(DialogFields)

// Values of the program key by name; the type of each value as it is to be stored.
using StoredValues = QList<std::pair<QString, QVariant>>;

namespace {

// Name relative to the test folder; where a full path is needed, folder.path() makes it.
const QString catalogue = u"SMTP.ini"_s;
const QString addOwn = u"Добавить свой..."_s;

// The settings as one text, so that a difference shows field by field.
QString described(const MailServerSettings &s)
{
    // Encryption, login, pin and service are not part of this text, so tests that care compare
    // them separately. For host a, port 25 and no proxy it reads: a 25 proxy=0, an empty proxy
    // host, 23 and "%h% %p%" in quotes. All arguments go in with one arg() call, so percent signs
    // inside them are not taken for placeholders.
    return u"%1 %2 proxy=%3 %4 %5 \"%6\""_s.arg(s.host, QString::number(s.port), QString::number(s.proxyUsage),
        s.proxyHost, QString::number(s.proxyPort), s.proxyString);
}

// The defaults are the proxy values expected when a service has no proxy entries: off, no host,
// port 23 and the string "%h% %p%".
MailServerSettings settings(const QString &host, int port, bool proxy = false, const QString &proxyHost = {},
    int proxyPort = 23, const QString &proxyString = u"%h% %p%"_s)
{
    return { host, port, proxy, proxyHost, proxyPort, proxyString };
}

// The shipped catalogue's two services.
QByteArray shippedCatalogue()
{
    // Each section is named after its own server, hence %1 and %2 twice each. The text is compared
    // byte for byte, so the blank line between the sections and the missing line end after the
    // last entry both count.
    return Cp1251::encode(u"[%1]\r\nserver=%1\r\nport=25\r\n\r\n[%2]\r\nserver=%2\r\nport=25"_s.arg(
        InstallSettings(SettingsStore()).defaultSmtpHost(), InstallSettings(SettingsStore()).secondSmtpHost()));
}

// Works on a dialog that is already open. Texts are set directly, which also works on disabled
// edits, so proxy texts can be filled in while the proxy box is unchecked.
void fill(QDialog *dialog, const DialogFields &fields)
{
    // Skips null texts, which is how a test keeps what the dialog remembers from its last use.
    const auto set = [dialog](const QString &name, const QString &text) {
        if (!text.isNull())
            child<QLineEdit>(dialog, name)->setText(text);
    };
    set(u"FlatEdit6"_s, fields.name);
    set(u"FlatEdit1"_s, fields.server);
    set(u"FlatEdit2"_s, fields.port);
    auto *proxy = child<QCheckBox>(dialog, u"FlatCheckBox1"_s);
    // A click toggles the box, so it is sent only when the state differs. It lands 5 pixels from
    // the left edge, on the indicator, because a check box ignores clicks in the empty space
    // beyond its text.
    if (proxy->isChecked() != fields.proxy)
        QTest::mouseClick(proxy, Qt::LeftButton, {}, QPoint(5, proxy->height() / 2));
    set(u"FlatEdit3"_s, fields.proxyHost);
    set(u"FlatEdit4"_s, fields.proxyPort);
    set(u"FlatEdit5"_s, fields.proxyString);
    // The index doubles as the number written to the catalogue: entry 1 ends up as tls=1, entry 2
    // as tls=2.
    if (fields.encryption >= 0)
        child<QComboBox>(dialog, u"EncryptionBox"_s)->setCurrentIndex(fields.encryption);
    set(u"LoginEdit"_s, fields.login);
    set(u"PasswordEdit"_s, fields.password);
}

// The passwords kept in the store, by service.
QString keptPassword(const QString &service)
{
    const std::optional<SettingsKey> key = SettingsStore().openKey(SettingsKeys::mailPasswords(), false);
    return key && key->valueExists(service) ? key->readString(service) : u"<none>"_s;
}

} // namespace

// The test functions share no members: each builds its own folder and form, and QTest runs init
// and cleanup around every function and every data row. The static helpers do the clicking that
// the tests have in common.
class MailServicesTest : public QObject
{
    Q_OBJECT

    // Starts the program in the test folder; with a profile the program key exists from the start.
    static std::unique_ptr<TForm1> start(bool withProfile)
    {
        // The key must be there before the form is constructed, as start-up reads it. Passing
        // false does not remove anything: tests use it both for a start without a program key and
        // for a restart on values already stored.
        if (withProfile)
            SettingsStore().openKey(SettingsKeys::profile(), true);
        return std::make_unique<TForm1>();
    }

    // Opened anew on each call and without creating, so an empty result proves that nothing has
    // made the key. Callers that dereference the result directly rely on a start with a profile.
    static std::optional<SettingsKey> programKey() { return SettingsStore().openKey(SettingsKeys::program(), false); }

    // Opens the service menu as the user does and gives its items.
    static QList<QAction *> openMenu(TForm1 &form)
    {
        // The click returns while the menu is still open, so its items can be looked at right
        // after it.
        QTest::mouseClick(child<QToolButton>(&form, u"SpeedButton1"_s), Qt::LeftButton);
        auto *menu = child<QMenu>(&form, u"SerPopUp1"_s);
        // QVERIFY expands to a plain return, which does not compile in a function with a result,
        // so a failure here ends the run.
        if (!menu->isVisible())
            qFatal("the service menu is not shown");
        return menu->actions();
    }

    static void choose(TForm1 &form, int index)
    {
        // Items are picked by position, since the menu is built anew at each opening and actions
        // kept from an earlier one should not be relied on.
        const QList<QAction *> items = openMenu(form);
        // Hidden before the trigger, the same order as when a user clicks an item. The trigger
        // runs the whole choice at once, including any dialog it opens, so callers can check the
        // results when this returns.
        child<QMenu>(&form, u"SerPopUp1"_s)->hide();
        items.at(index)->trigger();
    }

    // Opens the menu once to count and choose() opens it again to pick. With two services there
    // are three items, so index 2 is chosen.
    static void chooseAddOwn(TForm1 &form) { choose(form, int(openMenu(form).size()) - 1); }

    // Answers the next mail server dialog: fills it in and presses the button, if any.
    static void answerDialog(const DialogFields &fields, const QString &button)
    {
        // The handler runs later, when the dialog opens, so it captures copies; references to the
        // parameters would dangle by then. With an empty button name it returns without pressing
        // anything.
        Dialogs::queueDialogHandler([fields, button](QDialog *dialog) {
            // Stops the run on any other dialog, as the field names used by fill() belong to this
            // one.
            if (!qobject_cast<TForm3 *>(dialog))
                qFatal("not the mail server dialog");
            fill(dialog, fields);
            if (!button.isEmpty())
                QTest::mouseClick(child<QPushButton>(dialog, button), Qt::LeftButton);
        });
    }

private slots:
    // Test mode has to be on before a test queues handlers or starts a form that could show a
    // message box.
    void init() { Dialogs::setTestMode(true); }
    void cleanup() { Dialogs::setTestMode(false); }

    // The test writes no catalogue itself, so the file compared here is what start-up put there.
    // With nothing stored, the first of its two services is in force.
    void shippedCatalogueAndNothingStoredGiveTheFirstService()
    {
        TestFolder folder;
        const std::unique_ptr<TForm1> form = start(true);
        QCOMPARE(folder.readBytes(catalogue), shippedCatalogue());
        QCOMPARE(described(form->letterArea()->mailServerSettings()),
            described(settings(InstallSettings(SettingsStore()).defaultSmtpHost(), 25)));
        QVERIFY(Dialogs::takeShown().isEmpty());
    }

    void startUpWithoutAnyService()
    {
        TestFolder folder;
        // A catalogue that exists but holds no section is left as it is and not replaced by the
        // shipped one; the default host and port 25 then apply.
        folder.writeBytes(catalogue, "; no services\r\n");
        const std::unique_ptr<TForm1> form = start(true);
        QCOMPARE(described(form->letterArea()->mailServerSettings()),
            described(settings(InstallSettings(SettingsStore()).defaultSmtpHost(), 25)));
        QCOMPARE(folder.readBytes(catalogue), QByteArray("; no services\r\n"));
    }

    void storedValuesOverTheFirstService_data()
    {
        QTest::addColumn<StoredValues>("stored");
        QTest::addColumn<QString>("expected");
        // Values are laid over one by one: a stored port replaces 26, while the host still comes
        // from the first service.
        QTest::newRow("port alone") << StoredValues { { u"Mail Port"_s, 2525 } }
                                    << described(settings(u"first.example.org"_s, 2525));
        // With everything stored, nothing of the catalogue's service shows through.
        QTest::newRow("all six") << StoredValues {
            { u"Mail Host"_s, u"stored.example.org"_s }, { u"Mail Port"_s, 587 }, { u"Mail Proxy"_s, true },
            { u"Mail Proxy Host"_s, u"proxy.example.org"_s }, { u"Mail Proxy Port"_s, 3128 },
            { u"Mail Proxy Str"_s, u"%h%"_s }
        } << described(settings(u"stored.example.org"_s, 587, true, u"proxy.example.org"_s, 3128, u"%h%"_s));
        // The catalogue's own proxy entries are not read at start-up.
        QTest::newRow("nothing") << StoredValues {} << described(settings(u"first.example.org"_s, 26));
    }

    void storedValuesOverTheFirstService()
    {
        QFETCH(const StoredValues, stored);
        QFETCH(const QString, expected);
        TestFolder folder;
        // The port is hexadecimal: 0x1A is 16 + 10 = 26, which the row without stored values
        // expects. The proxy entries are here to show that they do not reach the settings.
        folder.writeBytes(catalogue, "[first]\r\nserver=first.example.org\r\nport=0x1A\r\nproxy=1\r\nproxy_host=p\r\n");
        // Creating the profile key brings the program key into being as well, so the second
        // opening can do without creating. The variable is reused, and value() throws if a key is
        // missing.
        SettingsKey key = SettingsStore().openKey(SettingsKeys::profile(), true).value();
        key = SettingsStore().openKey(SettingsKeys::program(), false).value();
        for (const auto &[name, value] : stored) {
            // Stored values are typed and reading one as another type is an error, so the type of
            // the QVariant decides how it is written. Anything that is neither text nor bool goes
            // in as an integer.
            if (value.typeId() == QMetaType::QString)
                key.writeString(name, value.toString());
            else if (value.typeId() == QMetaType::Bool)
                key.writeBool(name, value.toBool());
            else
                key.writeInteger(name, value.toInt());
        }
        key.close();
        // The keys were made above, so the form is started without asking for a profile.
        const std::unique_ptr<TForm1> form = start(false);
        QCOMPARE(described(form->letterArea()->mailServerSettings()), expected);
        QVERIFY(Dialogs::takeShown().isEmpty());
    }

    void storedValueOfTheWrongTypeEndsStartUp()
    {
        TestFolder folder;
        {
            // The inner block closes the key before the form starts and reads it.
            SettingsKey key = SettingsStore().openKey(SettingsKeys::profile(), true).value();
            key = SettingsStore().openKey(SettingsKeys::program(), false).value();
            key.writeString(u"Mail Host"_s, u"stored.example.org"_s);
            // Text where an integer is expected: the digits look right, but the type of the value
            // is what counts.
            key.writeString(u"Mail Port"_s, u"25"_s);
        }
        const std::unique_ptr<TForm1> form = start(false);
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        // The error is reported once and the form is still there to be asked for its settings.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Dialogs::Kind::Error);
        QCOMPARE(shown[0].text, u"Invalid data type for 'Mail Port'"_s);
        // The valid host from the store stays in force although a later value failed; the port is
        // 25, as in the shipped catalogue.
        QCOMPARE(described(form->letterArea()->mailServerSettings()), described(settings(u"stored.example.org"_s, 25)));
    }

    void menuListsTheServicesThenAddOwn_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QStringList>("captions");
        // A single & in a menu text marks the accelerator, so the menu has to double it to show
        // the sign. The Cyrillic names are encoded because the catalogue is in Cp1251.
        QTest::newRow("two services and an accelerator sign")
            << Cp1251::encode(u"[Мой & твой]\r\nserver=a\r\n\r\n[Вторая]\r\nserver=b\r\n"_s)
            << QStringList { u"Мой && твой"_s, u"Вторая"_s, addOwn };
        // An empty array means that no file is written at all, which leaves just the item for
        // adding.
        QTest::newRow("no file") << QByteArray() << QStringList { addOwn };
    }

    void menuListsTheServicesThenAddOwn()
    {
        QFETCH(const QByteArray, ini);
        QFETCH(const QStringList, captions);
        TestFolder folder;
        const std::unique_ptr<TForm1> form = start(true);
        // Start-up has just written the shipped catalogue, so it is removed here and not earlier.
        // The menu reads the file when it opens, so the change takes effect without a restart.
        QVERIFY(QFile::remove(folder.path(catalogue)));
        if (!ini.isEmpty())
            folder.writeBytes(catalogue, ini);

        // Twice: the menu is built anew each time it opens.
        for (int round = 0; round < 2; ++round) {
            // The menu is expected with its corner at the cursor and not at the button, so the
            // cursor is first put at a spot over the form.
            QCursor::setPos(form->mapToGlobal(QPoint(300, 200)));
            const QList<QAction *> items = openMenu(*form);
            QStringList shown;
            for (const QAction *item : items) {
                shown.append(item->text());
                QVERIFY(!item->icon().isNull());
            }
            QCOMPARE(shown, captions);
            auto *menu = child<QMenu>(form.get(), u"SerPopUp1"_s);
            QCOMPARE(menu->geometry().topLeft(), QCursor::pos());
            // Without this the menu would still be visible in the second round, and the check in
            // openMenu() would prove nothing.
            menu->hide();
        }
    }

    // Covers both halves of a choice: it takes effect at once, and the stored values bring it back
    // after a restart.
    void choosingTheSecondServiceStoresItForTheNextStart()
    {
        TestFolder folder;
        std::unique_ptr<TForm1> form = start(true);
        choose(*form, 1);
        const MailServerSettings second = settings(InstallSettings(SettingsStore()).secondSmtpHost(), 25);
        QCOMPARE(described(form->letterArea()->mailServerSettings()), described(second));
        // All six values are written, also those the chosen section lacks: its missing proxy
        // entries are stored as their defaults, 23 and "%h% %p%" among them.
        const SettingsKey key = programKey().value();
        QCOMPARE(key.readString(u"Mail Host"_s), second.host);
        QCOMPARE(key.readInteger(u"Mail Port"_s), 25);
        QCOMPARE(key.readBool(u"Mail Proxy"_s), false);
        QCOMPARE(key.readString(u"Mail Proxy Host"_s), QString());
        QCOMPARE(key.readInteger(u"Mail Proxy Port"_s), 23);
        QCOMPARE(key.readString(u"Mail Proxy Str"_s), u"%h% %p%"_s);

        // The old form must go first. Assigning alone would construct the new one while the old
        // one still exists.
        form.reset();
        form = start(false);
        QCOMPARE(described(form->letterArea()->mailServerSettings()), described(second));
        QVERIFY(Dialogs::takeShown().isEmpty());
    }

    void choosingAServiceWithAllEntriesTakesThemAll()
    {
        TestFolder folder;
        const std::unique_ptr<TForm1> form = start(true);
        // Written after start-up, so the choice has to read the file afresh. The proxy port is
        // hexadecimal, 0x50 = 5 * 16 = 80, and unlike at start-up the proxy entries of a chosen
        // service are taken over.
        folder.writeBytes(catalogue,
            "[p]\r\nserver=smtp.example.org\r\nport=2525\r\nproxy=1\r\nproxy_host=proxy\r\n"
            "proxy_port=0x50\r\nproxy_string=CONNECT %h%:%p%\r\n");
        choose(*form, 0);
        QCOMPARE(described(form->letterArea()->mailServerSettings()),
            described(settings(u"smtp.example.org"_s, 2525, true, u"proxy"_s, 80, u"CONNECT %h%:%p%"_s)));
    }

    void aServiceThatHasGoneGivesTheDefaults()
    {
        TestFolder folder;
        const std::unique_ptr<TForm1> form = start(true);
        folder.writeBytes(catalogue, "[gone]\r\nserver=gone.example.org\r\nport=26\r\n");
        // The menu is opened by hand instead of through choose(), because the file has to change
        // between opening the menu and triggering the item.
        const QList<QAction *> items = openMenu(*form);
        child<QMenu>(form.get(), u"SerPopUp1"_s)->hide();
        folder.writeBytes(catalogue, "[other]\r\nserver=other.example.org\r\n");
        // The item knows its service by name and looks it up now. As [gone] is no longer in the
        // file, the defaults are used, not the [other] section.
        items.at(0)->trigger();
        QCOMPARE(described(form->letterArea()->mailServerSettings()),
            described(settings(InstallSettings(SettingsStore()).defaultSmtpHost(), 25)));
        // The defaults are stored like any other choice, so they replace what the next start would
        // have taken from the catalogue.
        QCOMPARE(programKey()->readString(u"Mail Host"_s), InstallSettings(SettingsStore()).defaultSmtpHost());
    }

    // The choice holds for the running form, but neither start-up nor choosing creates the program
    // key, and its absence is not reported as an error.
    void withoutTheProgramKeyTheChoiceIsNotStored()
    {
        TestFolder folder;
        const std::unique_ptr<TForm1> form = start(false);
        QVERIFY(!programKey());
        choose(*form, 1);
        QCOMPARE(form->letterArea()->mailServerSettings().host, InstallSettings(SettingsStore()).secondSmtpHost());
        QVERIFY(!programKey());
        QVERIFY(Dialogs::takeShown().isEmpty());
    }

    void aServiceNamedAddOwnOpensTheDialog()
    {
        TestFolder folder;
        const std::unique_ptr<TForm1> form = start(true);
        // The section has the very caption of the last menu item, so the menu shows that text
        // twice.
        folder.writeBytes(catalogue, Cp1251::encode(u"[Добавить свой...]\r\nserver=trap.example.org\r\n"_s));
        int opened = 0;
        Dialogs::queueDialogHandler([&opened](QDialog *dialog) {
            // A failing QVERIFY leaves just this handler. The count then stays 0, and the check
            // after the trigger fails too.
            QVERIFY(qobject_cast<TForm3 *>(dialog));
            ++opened;
        });
        const QList<QAction *> items = openMenu(*form);
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0]->text(), addOwn);
        child<QMenu>(form.get(), u"SerPopUp1"_s)->hide();
        // Item 0 stands for the service, yet it opens the dialog: the caption decides, not the
        // position. The trap server is therefore neither used nor stored.
        items[0]->trigger();
        QCOMPARE(opened, 1);
        QCOMPARE(form->letterArea()->mailServerSettings().host, InstallSettings(SettingsStore()).defaultSmtpHost());
        QVERIFY(!programKey()->valueExists(u"Mail Host"_s));
    }

    void addingFollowsTheCatalogueRules_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<DialogFields>("fields");
        QTest::addColumn<QByteArray>("after");
        // The server entered is S, so the section called S is dropped together with its blank
        // line, and N is appended at the end. With the proxy box unchecked no proxy entries are
        // written.
        QTest::newRow("the server names the section it replaces")
            << QByteArray("[S]\r\nserver=S\r\nport=25\r\n\r\n[other]\r\nserver=other\r\nport=25\r\n")
            << DialogFields { .name = u"N"_s, .server = u"S"_s, .port = u"587"_s }
            << QByteArray("[other]\r\nserver=other\r\nport=25\r\n[N]\r\nserver=S\r\nport=587\r\n");
        // The section is updated where it stands, with [last] still after it. The port text is no
        // number and becomes 25, and the unchecked proxy leaves the old entries alone instead of
        // writing the dialog's texts.
        QTest::newRow("an existing name keeps its proxy entries")
            << QByteArray("[N]\r\nserver=old\r\nport=25\r\nproxy=1\r\nproxy_host=ph\r\nproxy_port=8080\r\n"
                          "proxy_string=%h%\r\n\r\n[last]\r\nserver=last\r\n")
            << DialogFields { u"N"_s, u"new.example.org"_s, u"no number"_s, false, u"other"_s, u"1"_s, u"x"_s }
            << QByteArray("[N]\r\nserver=new.example.org\r\nport=25\r\nproxy=1\r\nproxy_host=ph\r\nproxy_port=8080\r\n"
                          "proxy_string=%h%\r\n\r\n[last]\r\nserver=last\r\n");
        // The proxy port is the digit 8 followed by the letter o, which is no number, so 23 is
        // written.
        QTest::newRow("a checked proxy is written")
            << QByteArray("[a]\r\nserver=a\r\n")
            << DialogFields { u"p"_s, u"smtp.example.org"_s, u"25"_s, true, u"proxy.example.org"_s, u"8o"_s,
                   u"CONNECT %h%:%p%"_s }
            << QByteArray("[a]\r\nserver=a\r\n[p]\r\nserver=smtp.example.org\r\nport=25\r\nproxy=1\r\n"
                          "proxy_host=proxy.example.org\r\nproxy_port=23\r\nproxy_string=CONNECT %h%:%p%\r\n");
    }

    void addingFollowsTheCatalogueRules()
    {
        QFETCH(const QByteArray, before);
        QFETCH(const DialogFields, fields);
        QFETCH(const QByteArray, after);
        TestFolder folder;
        const std::unique_ptr<TForm1> form = start(true);
        // Replaces the shipped catalogue after start-up, so the settings in force still come from
        // the shipped one and can be compared afterwards.
        folder.writeBytes(catalogue, before);
        const MailServerSettings inForce = form->letterArea()->mailServerSettings();
        answerDialog(fields, u"FlatButton1"_s);
        chooseAddOwn(*form);
        QCOMPARE(folder.readBytes(catalogue), after);
        // Adding is not choosing.
        QCOMPARE(described(form->letterArea()->mailServerSettings()), described(inForce));
        // A stored host would make the new service count as chosen at the next start.
        QVERIFY(!programKey()->valueExists(u"Mail Host"_s));
        QVERIFY(Dialogs::takeShown().isEmpty());
    }

    void leavingTheDialogChangesNothing_data()
    {
        QTest::addColumn<DialogFields>("fields");
        QTest::addColumn<QString>("button");
        // Complete and valid, so that accepting it would change the file; the rows below differ
        // just in how the dialog is left.
        const DialogFields filled { u"N"_s, u"mxs.mail.ru"_s, u"26"_s, true, u"p"_s, u"1"_s, u"s"_s };
        QTest::newRow("cancel") << filled << u"FlatButton2"_s;
        QTest::newRow("close box") << filled << QString();
        // The OK button is pressed here, but without a name nothing is written and no message
        // appears.
        QTest::newRow("ok without a name")
            << DialogFields { .name = u""_s, .server = u"mxs.mail.ru"_s, .port = u"26"_s } << u"FlatButton1"_s;
    }

    void leavingTheDialogChangesNothing()
    {
        QFETCH(const DialogFields, fields);
        QFETCH(const QString, button);
        TestFolder folder;
        const std::unique_ptr<TForm1> form = start(true);
        // Read after the start, since start-up creates the file.
        const QByteArray before = folder.readBytes(catalogue);
        answerDialog(fields, button);
        chooseAddOwn(*form);
        QCOMPARE(folder.readBytes(catalogue), before);
        QVERIFY(Dialogs::takeShown().isEmpty());
    }

    void theDialogIsKeptWithItsFields()
    {
        TestFolder folder;
        const std::unique_ptr<TForm1> form = start(true);
        folder.writeBytes(catalogue, "[a]\r\nserver=a\r\n");
        // A QPointer turns null when its object is deleted, so the check after the first round
        // shows that closing the dialog did not destroy it.
        QPointer<TForm3> first;
        Dialogs::queueDialogHandler([&first](QDialog *dialog) {
            first = qobject_cast<TForm3 *>(dialog);
            QVERIFY(first);
            QCOMPARE(dialog->windowTitle(), u"Настройка сервера почты..."_s);
            // Equal limits mean that the user cannot resize the dialog.
            QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
            QVERIFY(!(dialog->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
            QVERIFY(dialog->windowFlags() & Qt::WindowCloseButtonHint);
            QCOMPARE(child<QLabel>(dialog, u"ServerLabel"_s)->text(),
                u"SMTP сервер (например: "_s + InstallSettings(SettingsStore()).exampleSmtpHost() + u')');
            QCOMPARE(child<QLineEdit>(dialog, u"FlatEdit6"_s)->text(), QString());
            QCOMPARE(child<QLineEdit>(dialog, u"FlatEdit1"_s)->text(), QString());
            QCOMPARE(child<QLineEdit>(dialog, u"FlatEdit2"_s)->text(), u"25"_s);
            QVERIFY(!child<QCheckBox>(dialog, u"FlatCheckBox1"_s)->isChecked());
            QCOMPARE(child<QLineEdit>(dialog, u"FlatEdit3"_s)->text(), QString());
            QCOMPARE(child<QLineEdit>(dialog, u"FlatEdit4"_s)->text(), u"23"_s);
            QCOMPARE(child<QLineEdit>(dialog, u"FlatEdit5"_s)->text(), u"%h% %p%"_s);
            // The proxy edits and their labels are disabled as long as the box is unchecked.
            for (const QString &name : { u"FlatEdit3"_s, u"FlatEdit4"_s, u"FlatEdit5"_s, u"ProxyHostLabel"_s,
                     u"ProxyPortLabel"_s, u"ProxyStringLabel"_s })
                QVERIFY2(!child<QWidget>(dialog, name)->isEnabled(), qPrintable(name));
            // The fields are filled and the dialog is then cancelled: the second round expects
            // these texts, so cancelling must not reset them.
            fill(dialog, { u"Свой"_s, u"smtp.example.org"_s, u"2525"_s, true, u"proxy"_s, u"3128"_s, u"%h%"_s });
            child<QPushButton>(dialog, u"FlatButton2"_s)->click();
        });
        chooseAddOwn(*form);
        QVERIFY(first);

        // QVERIFY2 returns from this lambda alone; a failure is recorded, but the handler that
        // called it goes on.
        const auto proxyControlsEnabled = [](QDialog *dialog, bool enabled) {
            for (const QString &name : { u"FlatEdit3"_s, u"FlatEdit4"_s, u"FlatEdit5"_s, u"ProxyHostLabel"_s,
                     u"ProxyPortLabel"_s, u"ProxyStringLabel"_s })
                QVERIFY2(child<QWidget>(dialog, name)->isEnabled() == enabled, qPrintable(name));
        };
        // Capturing by reference works here because the handler runs inside chooseAddOwn() below,
        // while the locals still exist.
        Dialogs::queueDialogHandler([&](QDialog *dialog) {
            QCOMPARE(dialog, first.data());
            QCOMPARE(child<QLineEdit>(dialog, u"FlatEdit6"_s)->text(), u"Свой"_s);
            QCOMPARE(child<QLineEdit>(dialog, u"FlatEdit1"_s)->text(), u"smtp.example.org"_s);
            QCOMPARE(child<QLineEdit>(dialog, u"FlatEdit2"_s)->text(), u"2525"_s);
            QVERIFY(child<QCheckBox>(dialog, u"FlatCheckBox1"_s)->isChecked());
            QCOMPARE(child<QLineEdit>(dialog, u"FlatEdit3"_s)->text(), u"proxy"_s);
            QCOMPARE(child<QLineEdit>(dialog, u"FlatEdit4"_s)->text(), u"3128"_s);
            QCOMPARE(child<QLineEdit>(dialog, u"FlatEdit5"_s)->text(), u"%h%"_s);
            proxyControlsEnabled(dialog, true);
            // Unchecking has to disable the controls again. It also decides the outcome below: the
            // new section gets no proxy entries although their texts are still filled in.
            auto *box = child<QCheckBox>(dialog, u"FlatCheckBox1"_s);
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
            proxyControlsEnabled(dialog, false);
            child<QPushButton>(dialog, u"FlatButton1"_s)->click();
        });
        chooseAddOwn(*form);
        QCOMPARE(folder.readBytes(catalogue),
            Cp1251::encode(u"[a]\r\nserver=a\r\n[Свой]\r\nserver=smtp.example.org\r\nport=2525\r\n"_s));
        // A second dialog would show up here as another child of the form.
        QCOMPARE(form->findChildren<TForm3 *>().size(), 1);
    }

    void ftpProxyModeShowsOnlyTheProxyControls()
    {
        // The dialog is used on its own, without a form. It has to be shown first, because
        // isVisible() is false for the children of a hidden window.
        TForm3 dialog(u"smtp.example.org"_s);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Hidden in the FTP proxy mode. The proxy string belongs here too, so that mode is left
        // with the proxy's host and port.
        const QStringList mailOnly = { u"NameLabel"_s, u"FlatEdit6"_s, u"ServerLabel"_s, u"FlatEdit1"_s, u"PortLabel"_s,
            u"FlatEdit2"_s, u"ProxyStringLabel"_s, u"FlatEdit5"_s };
        const QStringList shared = { u"FlatCheckBox1"_s, u"ProxyHostLabel"_s, u"FlatEdit3"_s, u"ProxyPortLabel"_s,
            u"FlatEdit4"_s, u"FlatButton1"_s, u"FlatButton2"_s };
        dialog.setFtpProxyMode(true);
        for (const QString &name : mailOnly)
            QVERIFY2(!child<QWidget>(&dialog, name)->isVisible(), qPrintable(name));
        for (const QString &name : shared)
            QVERIFY2(child<QWidget>(&dialog, name)->isVisible(), qPrintable(name));
        QCOMPARE(dialog.windowTitle(), u"Настройка сервера почты..."_s);
        // Leaving the mode has to bring back what entering it hid.
        dialog.setFtpProxyMode(false);
        for (const QString &name : mailOnly + shared)
            QVERIFY2(child<QWidget>(&dialog, name)->isVisible(), qPrintable(name));

        // Texts not named here stay null and leave their fields alone. The values are then read
        // through the dialog's accessors and not from the edits.
        fill(&dialog, { .proxy = true, .proxyHost = u"ftp-proxy"_s, .proxyPort = u"8021"_s });
        QVERIFY(dialog.proxyChecked());
        QCOMPARE(dialog.proxyHost(), u"ftp-proxy"_s);
        QCOMPARE(dialog.proxyPortText(), u"8021"_s);
    }

    void aWriteThatFailsReachesTheErrorBox()
    {
        TestFolder folder;
        const std::unique_ptr<TForm1> form = start(true);
        QVERIFY(QFile::remove(folder.path(catalogue)));
        // A directory in the place of the file makes opening it for writing fail.
        QVERIFY(QDir().mkpath(folder.path(catalogue)));
        answerDialog({ .name = u"N"_s, .server = u"S"_s, .port = u"25"_s }, u"FlatButton1"_s);
        chooseAddOwn(*form);
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        // The failed write arrives as one error message that names the full path.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Dialogs::Kind::Error);
        QCOMPARE(shown[0].text, u"Unable to write to "_s + folder.path(catalogue));
    }

    void theDialogHasEncryptionAndLoginAndStillFits()
    {
        TForm3 dialog(u"smtp.example.org"_s);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *encryption = child<QComboBox>(&dialog, u"EncryptionBox"_s);
        QStringList entries;
        for (int i = 0; i < encryption->count(); ++i)
            entries.append(encryption->itemText(i));
        // The order is part of the file format, as the index of an entry is the number stored
        // under tls.
        QCOMPARE(entries, (QStringList { u"Нет"_s, u"STARTTLS"_s, u"TLS с начала соединения"_s }));
        QCOMPARE(encryption->currentIndex(), 0);
        QCOMPARE(child<QLabel>(&dialog, u"EncryptionLabel"_s)->text(), u"Шифрование:"_s);
        QCOMPARE(child<QLabel>(&dialog, u"LoginLabel"_s)->text(), u"Логин:"_s);
        QCOMPARE(child<QLabel>(&dialog, u"PasswordLabel"_s)->text(), u"Пароль:"_s);
        QCOMPARE(child<QLineEdit>(&dialog, u"PasswordEdit"_s)->echoMode(), QLineEdit::Password);
        // The spoken names go without the colon that the visible labels carry.
        for (const auto &[name, spoken] : { std::pair { u"EncryptionBox"_s, u"Шифрование"_s },
                 std::pair { u"LoginEdit"_s, u"Логин"_s }, std::pair { u"PasswordEdit"_s, u"Пароль"_s } })
            QCOMPARE(child<QWidget>(&dialog, name)->accessibleName(), spoken);

        // Every control lies inside the dialog, and no two of them overlap.
        QList<QWidget *> controls;
        // Direct children alone, as edits and combo boxes have inner widgets of their own;
        // children without an object name are left out as well.
        for (QWidget *control : dialog.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (!control->objectName().isEmpty() && control->isVisible())
                controls.append(control);
        }
        // Fifteen controls listed in the FTP proxy test plus the label and field for encryption,
        // login and password: 8 + 7 + 6 = 21. A new named control needs this number raised.
        QCOMPARE(controls.size(), 21);
        for (const QWidget *control : controls) {
            QVERIFY2(dialog.rect().contains(control->geometry()), qPrintable(control->objectName()));
            // Each pair is looked at twice, once from either side, which costs little with so few
            // controls.
            for (const QWidget *other : controls) {
                if (other != control)
                    QVERIFY2(!control->geometry().intersects(other->geometry()),
                        qPrintable(control->objectName() + u" and "_s + other->objectName()));
            }
        }

        // Encryption and login belong to mail servers, so the FTP proxy mode hides them too.
        dialog.setFtpProxyMode(true);
        for (const QString &name : { u"EncryptionLabel"_s, u"EncryptionBox"_s, u"LoginLabel"_s, u"LoginEdit"_s,
                 u"PasswordLabel"_s, u"PasswordEdit"_s })
            QVERIFY2(!child<QWidget>(&dialog, name)->isVisible(), qPrintable(name));
    }

    // The login goes to SMTP.ini, the password only to the store, and the dialog forgets it.
    void addingAnEncryptedServiceKeepsThePasswordInTheStoreOnly()
    {
        TestFolder folder;
        const std::unique_ptr<TForm1> form = start(true);
        folder.writeBytes(catalogue, "[a]\r\nserver=a\r\n");
        answerDialog({ .name = u"Свой"_s,
                         .server = u"smtp.example.org"_s,
                         .port = u"587"_s,
                         .encryption = 1,
                         .login = u"me@example.org"_s,
                         .password = u"p@ss-слово"_s },
            u"FlatButton1"_s);
        chooseAddOwn(*form);
        QVERIFY(Dialogs::takeShown().isEmpty());
        const QByteArray ini = folder.readBytes(catalogue);
        // The whole file is compared, so a password entry in it would fail the test.
        QCOMPARE(ini,
            Cp1251::encode(u"[a]\r\nserver=a\r\n[Свой]\r\nserver=smtp.example.org\r\nport=587\r\ntls=1\r\n"
                           u"login=me@example.org\r\n"_s));
        QCOMPARE(keptPassword(u"Свой"_s), u"p@ss-слово"_s);
        // The same password is found under the name in capitals, so service names ignore case,
        // Cyrillic ones too.
        QCOMPARE(keptPassword(u"СВОЙ"_s), u"p@ss-слово"_s);
        // The form keeps the dialog after it closes, so its fields can be looked at here: the
        // password is wiped, the login remains.
        auto *dialog = form->findChild<TForm3 *>();
        QCOMPARE(child<QLineEdit>(dialog, u"PasswordEdit"_s)->text(), QString());
        QCOMPARE(child<QLineEdit>(dialog, u"LoginEdit"_s)->text(), u"me@example.org"_s);

        // Added again with the password left empty: the one kept stays. Without a login: it goes.
        answerDialog({ .encryption = 2 }, u"FlatButton1"_s);
        chooseAddOwn(*form);
        // The fields not named kept their texts, so the same service was written again, now with
        // tls=2, while the empty password field did not erase the stored one.
        QCOMPARE(keptPassword(u"Свой"_s), u"p@ss-слово"_s);
        QVERIFY(folder.readBytes(catalogue).endsWith("tls=2\r\nlogin=me@example.org\r\n"));
        // An empty text that is not null clears the login field, whereas leaving it out would have
        // kept the old login.
        answerDialog({ .login = u""_s }, u"FlatButton1"_s);
        chooseAddOwn(*form);
        QCOMPARE(keptPassword(u"Свой"_s), u"<none>"_s);
        // The login entry stays in the section with an empty value, and the encryption remembered
        // by the dialog is written again.
        QVERIFY(folder.readBytes(catalogue).endsWith("tls=2\r\nlogin=\r\n"));
        QVERIFY(Dialogs::takeShown().isEmpty());
    }

    void aLoginWithoutEncryptionIsRefused()
    {
        TestFolder folder;
        const std::unique_ptr<TForm1> form = start(true);
        const QByteArray before = folder.readBytes(catalogue);
        // Index 0 is the entry without encryption. Together with a login this is refused before
        // anything is written, so both the file and the password store must be as before.
        answerDialog({ .name = u"N"_s, .server = u"S"_s, .encryption = 0, .login = u"me"_s, .password = u"secret"_s },
            u"FlatButton1"_s);
        chooseAddOwn(*form);
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Dialogs::Kind::Error);
        QVERIFY2(shown[0].text.startsWith(u"Логин и пароль передаются только по шифрованному соединению"_s),
            qPrintable(shown[0].text));
        QCOMPARE(folder.readBytes(catalogue), before);
        QCOMPARE(keptPassword(u"N"_s), u"<none>"_s);
    }

    // The chosen service's encryption, login and pin are stored with the rest, and a restart keeps
    // them; its password stays where it was.
    void choosingAnEncryptedServiceStoresAllButThePassword()
    {
        TestFolder folder;
        std::unique_ptr<TForm1> form = start(true);
        // The second section has all the encryption entries; the first has none, so a mix-up
        // between the two would show.
        folder.writeBytes(catalogue,
            "[plain]\r\nserver=plain.example.org\r\n[secure]\r\nserver=smtp.example.org\r\nport=465\r\ntls=2\r\n"
            "login=me\r\ntls_pin=AB:CD\r\n");
        // The password is put into the store by the test itself, keyed by the section's name, and
        // the key is created if need be.
        SettingsStore().openKey(SettingsKeys::mailPasswords(), true)->writeString(u"secure"_s, u"secret"_s);
        choose(*form, 1);
        const MailServerSettings chosen = form->letterArea()->mailServerSettings();
        QCOMPARE(chosen.encryption, MailEncryption::OnConnect);
        QCOMPARE(chosen.login, u"me"_s);
        QCOMPARE(chosen.tlsPin, u"AB:CD"_s);
        QCOMPARE(chosen.service, u"secure"_s);
        // The settings carry the service's name but not its password, which stays in the store
        // under that name.
        QCOMPARE(chosen.password, QString());
        const SettingsKey key = programKey().value();
        QCOMPARE(key.readInteger(u"Mail TLS"_s), 2);
        QCOMPARE(key.readString(u"Mail Login"_s), u"me"_s);
        QCOMPARE(key.readString(u"Mail TLS Pin"_s), u"AB:CD"_s);
        QCOMPARE(key.readString(u"Mail Service"_s), u"secure"_s);

        form.reset();
        form = start(false);
        const MailServerSettings restarted = form->letterArea()->mailServerSettings();
        // This text covers host, port and proxy; the encryption fields are compared one by one
        // below.
        QCOMPARE(described(restarted), described(chosen));
        QCOMPARE(restarted.encryption, MailEncryption::OnConnect);
        QCOMPARE(restarted.login, u"me"_s);
        QCOMPARE(restarted.tlsPin, u"AB:CD"_s);
        QCOMPARE(restarted.service, u"secure"_s);
        QCOMPARE(keptPassword(u"secure"_s), u"secret"_s);
        QVERIFY(Dialogs::takeShown().isEmpty());
    }

    void startUpTakesTheFirstServicesEncryptionUnlessAnOlderCopyChoseOne_data()
    {
        QTest::addColumn<StoredValues>("stored");
        QTest::addColumn<int>("encryption");
        QTest::addColumn<QString>("login");
        // With an empty store the first section counts in full: tls=1 gives StartTls, and its
        // login is taken along.
        QTest::newRow("nothing stored") << StoredValues {} << int(MailEncryption::StartTls) << u"me"_s;
        // A store written by a copy that knew no encryption: the service it chose goes as it went then.
        QTest::newRow("the six values of an older copy") << StoredValues { { u"Mail Host"_s, u"other.example.org"_s },
            { u"Mail Port"_s, 25 }, { u"Mail Proxy"_s, false }, { u"Mail Proxy Host"_s, u""_s },
            { u"Mail Proxy Port"_s, 23 }, { u"Mail Proxy Str"_s, u"%h% %p%"_s } }
                                                         << int(MailEncryption::None) << QString();
        // A stored 7 stands for no known encryption and becomes Unknown instead of falling back to
        // the catalogue's tls=1. The catalogue's login is not taken either.
        QTest::newRow("an unknown number")
            << StoredValues { { u"Mail TLS"_s, 7 } } << int(MailEncryption::Unknown) << QString();
    }

    void startUpTakesTheFirstServicesEncryptionUnlessAnOlderCopyChoseOne()
    {
        QFETCH(const StoredValues, stored);
        QFETCH(const int, encryption);
        QFETCH(const QString, login);
        TestFolder folder;
        // Both entries differ from what the rows with stored values expect, so a value leaking in
        // from the catalogue would be noticed.
        folder.writeBytes(catalogue, "[first]\r\nserver=first.example.org\r\ntls=1\r\nlogin=me\r\n");
        SettingsKey key = SettingsStore().openKey(SettingsKeys::profile(), true).value();
        key = SettingsStore().openKey(SettingsKeys::program(), false).value();
        for (const auto &[name, value] : stored) {
            if (value.typeId() == QMetaType::QString)
                key.writeString(name, value.toString());
            else if (value.typeId() == QMetaType::Bool)
                key.writeBool(name, value.toBool());
            else
                key.writeInteger(name, value.toInt());
        }
        key.close();
        const std::unique_ptr<TForm1> form = start(false);
        // From here to the end of the function this variable hides the helper function settings().
        const MailServerSettings settings = form->letterArea()->mailServerSettings();
        QCOMPARE(int(settings.encryption), encryption);
        QCOMPARE(settings.login, login);
        // None of the rows stores a service name, so the first section's name is expected even
        // where the host comes from the store.
        QCOMPARE(settings.service, u"first"_s);
        QVERIFY(Dialogs::takeShown().isEmpty());
    }

    void aTlsEntryThatIsNoEncryptionSendsNothingRatherThanInClear_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<int>("encryption");
        QTest::newRow("none") << QByteArray("tls=0") << int(MailEncryption::None);
        QTest::newRow("hexadecimal") << QByteArray("tls=0x2") << int(MailEncryption::OnConnect);
        QTest::newRow("a word") << QByteArray("tls=yes") << int(MailEncryption::Unknown);
        QTest::newRow("out of range") << QByteArray("tls=3") << int(MailEncryption::Unknown);
        // An entry without a value counts as no encryption, while a word or a number outside 0 to
        // 2 gives Unknown.
        QTest::newRow("empty") << QByteArray("tls=") << int(MailEncryption::None);
    }

    void aTlsEntryThatIsNoEncryptionSendsNothingRatherThanInClear()
    {
        QFETCH(const QByteArray, entry);
        QFETCH(const int, encryption);
        TestFolder folder;
        folder.writeBytes(catalogue, "[s]\r\nserver=s\r\n" + entry + "\r\n");
        // MailServices is asked directly, without a form, as just the reading of one section
        // matters here. The enum is compared as int because the data column holds an int.
        QCOMPARE(
            int(MailServices(folder.path(catalogue), u"default.example"_s).service(u"s"_s).encryption), encryption);
    }
};

// Provides main() with an application object, which the widgets need. The moc file is included
// below because the class with Q_OBJECT is declared in a source file.
QTEST_MAIN(MailServicesTest)
#include "MailServicesTest.moc"
