/*
 * Tests the profile dialog TForm2 from its layout to what it leaves in the settings. A test may
 * first store a profile, then shows the dialog without blocking, types and clicks as a user would,
 * waits until the dialog has deleted itself, and reads the profile back through a newly opened
 * SettingsStore. The dialog and its folder are members that init() and cleanup() renew around each
 * test, and the dialog always goes first. Just the last test runs the dialog through
 * TForm2::execute() with a real modal loop.
 */
#include "TestFolder.h"
#include "app/TForm2.h"
#include "platform/InstallSettings.h"
#include "platform/SettingsStore.h"
#include "platform/gui/Dialogs.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <pwd.h>
#include <unistd.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The members are in the order the tests rely on, since store() is called with brace lists that
// have no names: name, sex, city, age, call, source, sent.
struct Profile
{
    QString userName;
    // The word itself, such as "Мужской", and not a code. The dialog recognises exactly two words;
    // anything else checks neither button.
    QString sex;
    QString city;
    // The whole masked text with its blanks, as in "7  лет", where the second blank after the
    // digit stands before the unit.
    QString age;
    QString call;
    // Stored under the value name HINGXP; the dialog shows it in ComboBox1.
    QString source;
    // Stored as "Sended". Saving in the dialog sets it back to false, whatever it was.
    bool sent = false;
};

// Writes the values directly and not through the dialog, so that loading is tested apart from
// saving. Opening with true creates the key; if that fails, value() throws and the test does not
// go on with half a setup.
void store(const Profile &profile)
{
    SettingsKey key = SettingsStore().openKey(TForm2::profileKey, true).value();
    key.writeString(u"UserName"_s, profile.userName);
    key.writeString(u"Sex"_s, profile.sex);
    key.writeString(u"City"_s, profile.city);
    key.writeString(u"Age"_s, profile.age);
    key.writeString(u"Call"_s, profile.call);
    key.writeString(u"HINGXP"_s, profile.source);
    key.writeBool(u"Sended"_s, profile.sent);
}

// Opens without creating, so an empty result means that no profile was ever stored. The tests for
// leaving without saving depend on that: looking must not bring the key into being.
std::optional<SettingsKey> storedProfile()
{
    return SettingsStore().openKey(TForm2::profileKey, false);
}

// The name of the account the tests run under, as the system's user database gives it.
QString accountName()
{
    // getpwuid() gives a pointer to storage it owns, or null when the user has no entry, so the
    // strings are copied into QStrings and nothing is freed.
    const passwd *account = getpwuid(getuid());
    if (!account)
        return {};
    // The GECOS field is a comma-separated list with the full name first: "Ivan,Room 5,555" gives
    // "Ivan". An account without a full name falls back to its login name.
    const QString fullName = QString::fromLocal8Bit(account->pw_gecos).section(u',', 0, 0);
    return fullName.isEmpty() ? QString::fromLocal8Bit(account->pw_name) : fullName;
}

} // namespace

class ProfileDialogTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> m_folder;
    // A QPointer because the dialog deletes itself once closed. It then turns null, which is how
    // the tests see that the dialog is gone, and cleanup() cannot delete it twice.
    QPointer<TForm2> m_dialog;

    // Shows a new dialog, as its shower does, but without blocking the test.
    bool showDialog(SettingsStore settings = SettingsStore())
    {
        // The dialog has no parent here, so until it closes cleanup() is what would delete it.
        m_dialog = new TForm2(nullptr, std::move(settings));
        m_dialog->show();
        // Focus and Tab work only in an active window. The result is returned, not checked here,
        // because a QVERIFY in a helper would leave the helper and let the test run on; callers
        // wrap the call in QVERIFY.
        return QTest::qWaitForWindowActive(m_dialog);
    }

    template<typename T>
    T *child(const QString &name) const
    {
        // Covers a dialog that has already closed as well as a wrong name or type. qFatal() ends
        // the program, so callers can use the result without a null check.
        T *widget = m_dialog ? m_dialog->findChild<T *>(name) : nullptr;
        if (!widget)
            qFatal("no control %s", qPrintable(name));
        return widget;
    }

    // Types the text over the whole content of the field, Cyrillic included.
    void typeInto(const QString &name, const QString &text) const
    {
        // The selection makes the first typed character replace the old content. An empty text
        // types nothing and leaves the old content selected, so clearing a field takes a Delete
        // key afterwards.
        auto *edit = child<QLineEdit>(name);
        edit->setFocus();
        edit->selectAll();
        typeText(edit, text);
    }

    static void typeText(QWidget *widget, const QString &text)
    {
        // QTest::keyClicks() turns characters into Latin-1 key codes, which Cyrillic letters do
        // not have. Here the key is unknown and the character travels as the event's text, which
        // is what an edit inserts.
        for (const QChar c : text) {
            QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }

private slots:
    // Also runs for each data row. Several tests expect to find no profile, so each gets a folder
    // of its own.
    void init()
    {
        Dialogs::setTestMode(true);
        m_folder = std::make_unique<TestFolder>();
    }

    // The order matters: the dialog is deleted while its folder still exists, and test mode ends
    // last. Deleting a null m_dialog does nothing, which is the usual case after a test that
    // closed it.
    void cleanup()
    {
        delete m_dialog;
        m_folder.reset();
        Dialogs::setTestMode(false);
    }

    void controlsStandWhereTheyShould_data()
    {
        QTest::addColumn<QString>("name");
        // QRect(11, 115, 0, 0) counts as empty, so for such a row only the position is compared.
        // Sizes that follow from the font would differ between machines.
        QTest::addColumn<QRect>("geometry"); // an empty size: the control's own size
        QTest::addColumn<QString>("text");

        QTest::newRow("Memo1") << u"Memo1"_s << QRect(8, 8, 401, 97) << QString();
        QTest::newRow("Label1") << u"Label1"_s << QRect(11, 115, 0, 0) << u"Ваше имя:"_s;
        // With no profile stored the name starts as the account's, so the expected text is worked
        // out and not fixed.
        QTest::newRow("Edit1") << u"Edit1"_s << QRect(72, 112, 337, 21) << accountName();
        QTest::newRow("RadioButton1") << u"RadioButton1"_s << QRect(8, 136, 0, 0) << u"Мужской пол"_s;
        QTest::newRow("RadioButton2") << u"RadioButton2"_s << QRect(8, 152, 0, 0) << u"Женский пол"_s;
        QTest::newRow("Label2") << u"Label2"_s << QRect(8, 168, 0, 0) << u"Город (если не Россия, то и страна):"_s;
        QTest::newRow("Edit2") << u"Edit2"_s << QRect(8, 184, 401, 21) << QString();
        QTest::newRow("Label3") << u"Label3"_s << QRect(11, 211, 0, 0) << u"Возраст:"_s;
        QTest::newRow("MaskEdit1") << u"MaskEdit1"_s << QRect(64, 208, 345, 21) << u"00 лет"_s;
        QTest::newRow("Label5") << u"Label5"_s << QRect(8, 232, 0, 0)
                                << u"Контактная информация (ваш e-mail и/или www и/или ICQ и/или Odigo и/или т.п."_s;
        QTest::newRow("Edit3") << u"Edit3"_s << QRect(8, 248, 401, 21) << QString();
        QTest::newRow("Label4") << u"Label4"_s << QRect(8, 272, 0, 0) << u"Где вы взяли эту программу:"_s;
        QTest::newRow("ComboBox1") << u"ComboBox1"_s << QRect(8, 288, 401, 21) << QString();
        QTest::newRow("Button1") << u"Button1"_s << QRect(8, 320, 177, 25) << u"Сохранить и забыть"_s;
        QTest::newRow("Button2") << u"Button2"_s << QRect(216, 320, 195, 25) << u"Да я попозже заполню..."_s;
    }

    void controlsStandWhereTheyShould()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        m_dialog = new TForm2(nullptr, SettingsStore());
        auto *control = child<QWidget>(name);
        QCOMPARE(control->pos(), geometry.topLeft());
        if (!geometry.isEmpty())
            QCOMPARE(control->size(), geometry.size());
        // displayText() includes the fixed characters of the input mask, so MaskEdit1 gives "00
        // лет". The memo yields an empty string on purpose, as its text is checked in
        // theWindowIsAFixedCentredDialog(). Labels and buttons are read through the "text"
        // property they have in common.
        const QString shown = qobject_cast<QLineEdit *>(control) ? qobject_cast<QLineEdit *>(control)->displayText()
            : qobject_cast<QComboBox *>(control)                 ? qobject_cast<QComboBox *>(control)->currentText()
            : qobject_cast<QPlainTextEdit *>(control)            ? QString()
                                                                 : control->property("text").toString();
        QCOMPARE(shown, text);
    }

    void theWindowIsAFixedCentredDialog()
    {
        QVERIFY(showDialog());
        QCOMPARE(m_dialog->windowTitle(), u"Вас приветствует программа \"Grumbex\"!"_s);
        QCOMPARE(m_dialog->size(), QSize(418, 353));
        // Equal minimum and maximum sizes are what keeps the user from resizing the window.
        QCOMPARE(m_dialog->minimumSize(), m_dialog->maximumSize());
        QVERIFY(m_dialog->windowFlags().testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!m_dialog->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!m_dialog->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        // Centred, give or take the window frame.
        const QPoint offCentre = m_dialog->geometry().center() - m_dialog->screen()->availableGeometry().center();
        // What the window manager adds around the client area. A frame 30 pixels high allows the
        // centre to be 30 pixels off; without a frame one pixel is still allowed for rounding.
        const QSize frame = m_dialog->frameGeometry().size() - m_dialog->geometry().size();
        QVERIFY(qAbs(offCentre.x()) <= qMax(1, frame.width()));
        QVERIFY(qAbs(offCentre.y()) <= qMax(1, frame.height()));

        auto *memo = child<QPlainTextEdit>(u"Memo1"_s);
        QVERIFY(memo->isReadOnly());
        QVERIFY(memo->toPlainText().startsWith(
            u"Для использования программы вы должны ввести некоторые данные о себе. \n"_s));
        QVERIFY(memo->toPlainText().endsWith(u"\nостануться только при авторе."_s));
        // Five line breaks, so six lines in all.
        QCOMPARE(memo->toPlainText().count(u'\n'), 5);

        auto *source = child<QComboBox>(u"ComboBox1"_s);
        QVERIFY(source->isEditable());
        QStringList items;
        for (int i = 0; i < source->count(); ++i)
            items.append(source->itemText(i));
        // The order counts as well as the wording: savingStoresTheProfile_data() picks items by
        // index, 0 for the author's site and 8 for the copy from a friend.
        QCOMPARE(items,
            (QStringList {
                u"Зашел на "_s + InstallSettings(SettingsStore()).authorSite(),
                u"Нашел на "_s + InstallSettings(SettingsStore()).downloadSite1(),
                u"Нашел на "_s + InstallSettings(SettingsStore()).downloadSite2(),
                u"Был на "_s + InstallSettings(SettingsStore()).freewareSite(),
                u"Нашел на "_s + InstallSettings(SettingsStore()).downloadSite3(),
                u"Был на диске от журнала \"Компьютер пресс\""_s,
                u"Мне переписал на дискетте сам автор"_s,
                u"Я получил программу по E-mail от автора"_s,
                u"Переписал у друга."_s,
                u"Блин! Что за гавно! Не собираюсь я рассказывать. Секрет фирмы!"_s,
                u"другое..."_s,
            }));
    }

    void firstStartPrefillsTheAccountName()
    {
        QVERIFY(showDialog());
        QCOMPARE(child<QLineEdit>(u"Edit1"_s)->text(), accountName());
        // Without this the comparison above could pass with two empty strings and prove nothing
        // about the prefilling.
        QVERIFY(!accountName().isEmpty());
        QCOMPARE(child<QLineEdit>(u"Edit2"_s)->text(), QString());
        QCOMPARE(child<QLineEdit>(u"Edit3"_s)->text(), QString());
        QCOMPARE(child<QComboBox>(u"ComboBox1"_s)->currentText(), QString());
        QVERIFY(!child<QRadioButton>(u"RadioButton1"_s)->isChecked());
        QVERIFY(!child<QRadioButton>(u"RadioButton2"_s)->isChecked());
        // The name is filled in but the city is not, and saving needs both. Typing the city below
        // is therefore all it takes to enable the button.
        QVERIFY(!child<QPushButton>(u"Button1"_s)->isEnabled());

        typeInto(u"Edit2"_s, u"Тверь"_s);
        QVERIFY(child<QPushButton>(u"Button1"_s)->isEnabled());
        QVERIFY2(!storedProfile(), "opening the dialog stores nothing");
        QVERIFY(Dialogs::takeShown().isEmpty());
    }

    // The last row shows that the stored word is compared exactly: "мужской" with a small letter
    // checks neither button, just like the unknown sex.
    void aStoredProfileIsShown_data()
    {
        QTest::addColumn<QString>("sex");
        QTest::addColumn<bool>("male");
        QTest::addColumn<bool>("female");
        QTest::newRow("male") << u"Мужской"_s << true << false;
        QTest::newRow("female") << u"Женский"_s << false << true;
        QTest::newRow("unknown") << u"Неизвестно"_s << false << false;
        QTest::newRow("other letter case") << u"мужской"_s << false << false;
    }

    void aStoredProfileIsShown()
    {
        QFETCH(QString, sex);
        QFETCH(bool, male);
        QFETCH(bool, female);
        store({ u"Вася"_s, sex, u"Тверь"_s, u"7  лет"_s, u"vasya@example.org"_s, u"С забора"_s, true });

        QVERIFY(showDialog());
        QCOMPARE(child<QLineEdit>(u"Edit1"_s)->text(), u"Вася"_s);
        QCOMPARE(child<QRadioButton>(u"RadioButton1"_s)->isChecked(), male);
        QCOMPARE(child<QRadioButton>(u"RadioButton2"_s)->isChecked(), female);
        QCOMPARE(child<QLineEdit>(u"Edit2"_s)->text(), u"Тверь"_s);
        // The stored blank survives loading: "7  лет" is shown as it is, not filled up with a zero
        // or closed up to "7 лет".
        QCOMPARE(child<QLineEdit>(u"MaskEdit1"_s)->displayText(), u"7  лет"_s);
        QCOMPARE(child<QLineEdit>(u"Edit3"_s)->text(), u"vasya@example.org"_s);
        QCOMPARE(child<QComboBox>(u"ComboBox1"_s)->currentText(), u"С забора"_s);
        QVERIFY(child<QPushButton>(u"Button1"_s)->isEnabled());
    }

    // A key that exists but holds nothing is not a first start. The name stays empty and is not
    // taken from the account, and the age shows three blanks before the unit, two for the digits
    // and one from the mask, where a first start shows "00 лет".
    void valuesMissingFromTheProfileReadAsEmpty()
    {
        QVERIFY(SettingsStore().openKey(TForm2::profileKey, true));
        QVERIFY(showDialog());
        QCOMPARE(child<QLineEdit>(u"Edit1"_s)->text(), QString());
        QCOMPARE(child<QLineEdit>(u"MaskEdit1"_s)->displayText(), u"   лет"_s);
        QVERIFY(!child<QPushButton>(u"Button1"_s)->isEnabled());
    }

    // The rule is "not empty", without trimming: a single blank counts as a name or a city.
    void saveNeedsANameAndACity_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("city");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("both") << u"Вася"_s << u"Тверь"_s << true;
        QTest::newRow("a blank city") << u"Вася"_s << u" "_s << true;
        QTest::newRow("blanks only") << u" "_s << u" "_s << true;
        QTest::newRow("no city") << u"Вася"_s << QString() << false;
        QTest::newRow("no name") << QString() << u"Тверь"_s << false;
    }

    void saveNeedsANameAndACity()
    {
        QFETCH(QString, name);
        QFETCH(QString, city);
        QFETCH(bool, enabled);
        // Both fields start filled, so an empty one in a row is reached by erasing it, and the
        // button has to follow the change.
        store({ u"Петя"_s, {}, u"Москва"_s, u"00 лет"_s, {}, {}, false });
        QVERIFY(showDialog());
        // Typing an empty text only selects the old content, so for those rows the Delete key does
        // the erasing.
        for (const auto &[edit, text] : { std::pair { u"Edit1"_s, name }, std::pair { u"Edit2"_s, city } }) {
            typeInto(edit, text);
            if (text.isEmpty())
                QTest::keyClick(child<QLineEdit>(edit), Qt::Key_Delete);
        }
        QCOMPARE(child<QPushButton>(u"Button1"_s)->isEnabled(), enabled);
    }

    // The first four columns say what the user does, the last three what must be found in the
    // settings.
    void savingStoresTheProfile_data()
    {
        QTest::addColumn<int>("sexButton"); // 0: none
        QTest::addColumn<QString>("ageKeys"); // typed over the whole field; empty: untouched
        QTest::addColumn<int>("sourceItem"); // -1: type sourceText
        QTest::addColumn<QString>("sourceText");
        QTest::addColumn<QString>("sex");
        QTest::addColumn<QString>("age");
        QTest::addColumn<QString>("source");

        // A user who touches neither sex nor age still gets values stored: the word for an unknown
        // sex and the untouched "00 лет".
        QTest::newRow("nothing chosen") << 0 << QString() << -1 << QString() << u"Неизвестно"_s << u"00 лет"_s
                                        << QString();
        QTest::newRow("male, one digit") << 1 << u"7"_s << 8 << QString() << u"Мужской"_s << u"7  лет"_s
                                         << u"Переписал у друга."_s;
        QTest::newRow("female, two digits") << 2 << u"42"_s << 0 << QString() << u"Женский"_s << u"42 лет"_s
                                            << u"Зашел на "_s + InstallSettings(SettingsStore()).authorSite();
        // The mask has room for two digits, so of "123" the third is dropped and "12 лет" is
        // stored.
        QTest::newRow("typed source") << 0 << u"123"_s << -1 << u"С забора списал"_s << u"Неизвестно"_s << u"12 лет"_s
                                      << u"С забора списал"_s;
        // "Был на" is how two items of the list begin. It must be stored as typed and not
        // completed to one of them.
        QTest::newRow("typed like an item")
            << 1 << QString() << -1 << u"Был на"_s << u"Мужской"_s << u"00 лет"_s << u"Был на"_s;
    }

    void savingStoresTheProfile()
    {
        QFETCH(int, sexButton);
        QFETCH(QString, ageKeys);
        QFETCH(int, sourceItem);
        QFETCH(QString, sourceText);
        QFETCH(QString, sex);
        QFETCH(QString, age);
        QFETCH(QString, source);

        QVERIFY(showDialog());
        typeInto(u"Edit1"_s, u"Вася Пупкин"_s);
        typeInto(u"Edit2"_s, u"Тверь"_s);
        typeInto(u"Edit3"_s, u"ICQ 123"_s);
        // The button's number is put into its name, so 1 clicks RadioButton1 and 2 RadioButton2; 0
        // clicks nothing.
        if (sexButton)
            QTest::mouseClick(child<QRadioButton>(u"RadioButton%1"_s.arg(sexButton)), Qt::LeftButton);
        if (!ageKeys.isEmpty())
            typeInto(u"MaskEdit1"_s, ageKeys);
        auto *combo = child<QComboBox>(u"ComboBox1"_s);
        if (sourceItem >= 0) {
            combo->setCurrentIndex(sourceItem);
        } else {
            combo->setFocus();
            // The keys go to the line edit inside the combo box, since that is the widget that
            // takes the text. An empty sourceText sends none and the source stays empty.
            typeText(combo->lineEdit(), sourceText);
        }
        QTest::mouseClick(child<QPushButton>(u"Button1"_s), Qt::LeftButton);

        // Saving closes the dialog, which is deleted from the event loop, so the test waits for
        // the pointer to turn null before reading the settings.
        QTRY_VERIFY(m_dialog.isNull());
        QVERIFY(Dialogs::takeShown().isEmpty());
        const std::optional<SettingsKey> key = storedProfile();
        QVERIFY(key);
        QCOMPARE(key->readString(u"UserName"_s), u"Вася Пупкин"_s);
        QCOMPARE(key->readString(u"Sex"_s), sex);
        QCOMPARE(key->readString(u"City"_s), u"Тверь"_s);
        QCOMPARE(key->readString(u"Age"_s), age);
        QCOMPARE(key->readString(u"Call"_s), u"ICQ 123"_s);
        QCOMPARE(key->readString(u"HINGXP"_s), source);
        // Checked apart from the value, so that a missing entry read as false cannot pass for one
        // that was written.
        QVERIFY(key->valueExists(u"Sended"_s));
        QCOMPARE(key->readBool(u"Sended"_s), false);
    }

    // Nothing is edited before saving, so the mark must be reset by the saving itself and not by a
    // change in a field. The other values have to come back as they were stored.
    void savingASentProfileAgainMarksItUnsent()
    {
        store({ u"Вася"_s, u"Мужской"_s, u"Тверь"_s, u"7  лет"_s, u"-"_s, u"другое..."_s, true });
        QVERIFY(showDialog());
        QTest::mouseClick(child<QPushButton>(u"Button1"_s), Qt::LeftButton);
        QTRY_VERIFY(m_dialog.isNull());

        const SettingsKey key = storedProfile().value();
        QCOMPARE(key.readBool(u"Sended"_s), false);
        // The flag is read as a number too, which pins down the stored form: false is kept as 0.
        QCOMPARE(key.readInteger(u"Sended"_s), 0);
        QCOMPARE(key.readString(u"Sex"_s), u"Мужской"_s);
        QCOMPARE(key.readString(u"Age"_s), u"7  лет"_s);
        QCOMPARE(key.readString(u"HINGXP"_s), u"другое..."_s);
    }

    void leavingWithoutSavingWritesNothing_data()
    {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("Button2") << false;
        QTest::newRow("close box") << true;
    }

    void leavingWithoutSavingWritesNothing()
    {
        QFETCH(bool, closeBox);
        QVERIFY(showDialog());
        // With the name prefilled, a city makes the profile complete. The dialog thus has
        // something it could save, and leaving must still not do it.
        typeInto(u"Edit2"_s, u"Тверь"_s);
        if (closeBox)
            m_dialog->close();
        else
            QTest::mouseClick(child<QPushButton>(u"Button2"_s), Qt::LeftButton);

        QTRY_VERIFY(m_dialog.isNull());
        QVERIFY(!storedProfile());
        // Stronger than the check above: not even the settings file may exist. It comes after
        // storedProfile(), so it also shows that opening without creating leaves no file behind.
        QVERIFY(!QFileInfo::exists(SettingsStore::defaultPath()));
        QVERIFY(Dialogs::takeShown().isEmpty());
    }

    void aProfileKeyThatCannotBeOpenedSavesNothingAndCloses()
    {
        // An ordinary file is put where the path below needs a folder, so the settings file cannot
        // be created under it, whatever rights the account has.
        m_folder->writeBytes(u"file"_s, "x");
        QVERIFY(showDialog(SettingsStore(m_folder->path(u"file/Grumbex.sqlite"_s))));
        typeInto(u"Edit2"_s, u"Тверь"_s);
        QTest::mouseClick(child<QPushButton>(u"Button1"_s), Qt::LeftButton);
        QTRY_VERIFY(m_dialog.isNull());
        // Nothing is saved, and the user is told once that the settings cannot be kept.
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        // One notice for the whole attempt, although the dialog uses the store both when it loads
        // and when it saves.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Dialogs::Kind::Notice);
        QVERIFY2(shown[0].text.contains(m_folder->path(u"file/Grumbex.sqlite"_s)), qPrintable(shown[0].text));
        SettingsStore::forgetProblems();
    }

    void enteringTheAgeFieldSelectsItAll()
    {
        QVERIFY(showDialog());
        auto *age = child<QLineEdit>(u"MaskEdit1"_s);
        child<QLineEdit>(u"Edit2"_s)->setFocus();
        // A real Tab key and not setFocus(), because the reason for the focus change can decide
        // whether an edit selects its content. It also shows that the age field comes after the
        // city.
        QTest::keyClick(child<QLineEdit>(u"Edit2"_s), Qt::Key_Tab);
        QTRY_VERIFY(age->hasFocus());
        QTRY_COMPARE(age->selectedText(), u"00 лет"_s);
    }

    void anAgeWithoutItsFirstDigitCannotBeLeft()
    {
        QVERIFY(showDialog());
        auto *age = child<QLineEdit>(u"MaskEdit1"_s);
        typeInto(u"Edit2"_s, u"Тверь"_s);
        age->setFocus();
        age->selectAll();
        // Deleting under an input mask clears only the typed places. The fixed " лет" stays, which
        // leaves two blanks for the digits in front of it.
        QTest::keyClick(age, Qt::Key_Delete);
        QCOMPARE(age->displayText(), u"   лет"_s);

        // Tab tries to leave the field. The age is refused, an error is shown and the focus goes
        // back; that may need the event loop, hence the waiting check below.
        QTest::keyClick(age, Qt::Key_Tab);
        QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Dialogs::Kind::Error);
        QTRY_VERIFY(age->hasFocus());

        // Nor does saving take it.
        QTest::mouseClick(child<QPushButton>(u"Button1"_s), Qt::LeftButton);
        // takeShown() hands over the earlier error and empties the list, so this counts only what
        // the click raised. One error is expected, not one for leaving the field and another for
        // saving.
        shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Dialogs::Kind::Error);
        QVERIFY(!m_dialog.isNull());
        QTRY_VERIFY(age->hasFocus());
        QVERIFY(!storedProfile());

        // A first digit is enough.
        typeText(age, u"5"_s);
        // The second digit may stay blank: "5" gives "5  лет", and that is accepted.
        QCOMPARE(age->displayText(), u"5  лет"_s);
        QTest::keyClick(age, Qt::Key_Tab);
        QTRY_VERIFY(child<QLineEdit>(u"Edit3"_s)->hasFocus());
        QVERIFY(Dialogs::takeShown().isEmpty());
    }

    // The counterpart of the test before: the same cleared age that blocks Tab and saving must not
    // hold back Button2, or the user could not get out of the dialog without entering an age.
    void leavingWithoutSavingNeedsNoValidAge()
    {
        QVERIFY(showDialog());
        auto *age = child<QLineEdit>(u"MaskEdit1"_s);
        age->setFocus();
        age->selectAll();
        QTest::keyClick(age, Qt::Key_Delete);
        QTest::mouseClick(child<QPushButton>(u"Button2"_s), Qt::LeftButton);
        QTRY_VERIFY(m_dialog.isNull());
        QVERIFY(Dialogs::takeShown().isEmpty());
        QVERIFY(!storedProfile());
    }

    void theShowerGetsAModalDialogThatIsGoneWhenClosed()
    {
        Dialogs::setTestMode(false); // a real modal loop
        QWidget owner;
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        bool modal = false;
        bool owned = false;
        // execute() does not return while the dialog is open, so the checks are scheduled
        // beforehand and run inside its modal loop.
        QTimer::singleShot(0, &owner, [&] {
            auto *dialog = owner.findChild<TForm2 *>();
            // The results are kept in variables and verified after execute() returns, because a
            // failing QVERIFY in the lambda would leave just the lambda, with the dialog still
            // open.
            modal = dialog && QApplication::activeModalWidget() == dialog;
            owned = dialog && dialog->parentWidget() == &owner;
            // Ends the modal loop; without this click execute() would wait for a user.
            if (dialog)
                dialog->findChild<QPushButton *>(u"Button2"_s)->click();
        });
        TForm2::execute(&owner, SettingsStore());
        Dialogs::setTestMode(true);
        QVERIFY(modal);
        QVERIFY(owned);
        // The owner is still alive, so the dialog must have been deleted by its own closing and
        // not along with its parent.
        QTRY_VERIFY(!owner.findChild<TForm2 *>());
    }
};

QTEST_MAIN(ProfileDialogTest)
#include "ProfileDialogTest.moc"
