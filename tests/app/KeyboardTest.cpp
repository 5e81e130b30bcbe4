// The main window worked from the keyboard: the shortcuts of the side bar, F1, Ctrl+Q and
// Ctrl+Enter, Enter on the focused button, Tab out of the letter text, the hot keys of the captions,
// and Esc in the help window.

#include "Controls.h"
#include "TestFolder.h"
#include "app/TForm1.h"
#include "app/TForm2.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/HelpWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// An area counts when it would be visible in a shown form. Exactly one name is the normal result;
// a comma in it means that two areas are shown together, and an empty string that none is.
QString shownArea(const TForm1 &form)
{
    QStringList shown;
    for (const QString &name : { u"ScrollBox1"_s, u"Panel2"_s, u"Panel3"_s, u"Panel4"_s }) {
        if (child(form, name)->isVisibleTo(&form))
            shown.append(name);
    }
    return shown.join(u',');
}

// The window shown and active, as keys need it.
bool activate(TForm1 &form)
{
    form.show();
    // Activation is a request that the window system may grant later, so the result of the wait is
    // returned and the tests stop when it fails.
    QApplication::setActiveWindow(&form);
    return QTest::qWaitForWindowActive(&form);
}

// A key pressed where the focus stands, as the user presses it.
void press(QWidget *fallback, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Without a focus widget the key goes to the fallback, usually the window itself, where its
    // shortcuts can still take it.
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : fallback, Qt::Key(key), modifiers);
}

// A letter's key with Alt, as a Russian keyboard gives it: the key is the capital letter's code.
void pressWithAlt(QWidget *fallback, QChar letter)
{
    QWidget *focus = QApplication::focusWidget();
    QWidget *target = focus ? focus : fallback;
    // For "и" the key is 0x0418, the code of "И", while the text sent stays in lower case.
    // sendKeyEvent() is used because it takes key and text separately.
    const auto key = Qt::Key(letter.toUpper().unicode());
    QTest::sendKeyEvent(QTest::Press, target, key, QString(letter.toLower()), Qt::AltModifier);
    QTest::sendKeyEvent(QTest::Release, target, key, QString(letter.toLower()), Qt::AltModifier);
}

// An empty result means that nothing has been generated, which is how the tests below tell whether
// a key took effect.
QString insult(const TForm1 &form)
{
    return child<QPlainTextEdit>(form, u"FlatMemo1"_s)->toPlainText();
}

} // namespace

// Each test builds its own folder first and its form second, so the form is gone before the folder
// is. Checks made directly after a key expect the effect to be complete when the key event
// returns; the QTRY ones allow it to come through the event loop.
class KeyboardTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { Dialogs::setTestMode(true); }

    void cleanup()
    {
        Dialogs::setTestMode(false);
        // Keeps a help window that a failed test left open from being taken for one that the next
        // test opened.
        if (HelpWindow *help = HelpWindow::current())
            delete help;
    }

    // Makes eight rows, four areas with two modifiers each. Number 3 with Alt gives the row
    // "Alt+3" with Qt::Key_3, Panel3 and YuSoftLabel3; the index is number - 1 because the keys
    // count from 1.
    void areaKeysShowTheirArea_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("area");
        QTest::addColumn<QString>("item");
        const QStringList areas = { u"ScrollBox1"_s, u"Panel2"_s, u"Panel3"_s, u"Panel4"_s };
        for (int number = 1; number <= 4; ++number) {
            for (const Qt::KeyboardModifier modifier : { Qt::ControlModifier, Qt::AltModifier }) {
                QTest::addRow("%s+%d", modifier == Qt::ControlModifier ? "Ctrl" : "Alt", number)
                    << int(Qt::Key_0 + number) << Qt::KeyboardModifiers(modifier) << areas[number - 1]
                    << u"YuSoftLabel%1"_s.arg(number);
            }
        }
    }

    void areaKeysShowTheirArea()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, area);
        QFETCH(QString, item);
        TestFolder folder;
        TForm1 form;
        QVERIFY(activate(form));
        // From another area, with the focus in one of its fields.
        form.YuSoftLabel4Click();
        // The form must not start in the area under test, or the key would prove nothing. Rows for
        // the first three areas start from Panel4 with the focus in FlatMemo4, the Panel4 rows
        // from the letter area in FlatEdit1.
        if (area == u"Panel4"_s)
            form.YuSoftLabel3Click();
        QWidget *start = area == u"Panel4"_s ? child(form, u"FlatEdit1"_s) : child(form, u"FlatMemo4"_s);
        start->setFocus();
        // Makes sure that the field really holds the focus, so the shortcut is tried where plain
        // keys would be input for the field.
        QCOMPARE(QApplication::focusWidget(), start);

        press(&form, key, modifiers);
        QTRY_COMPARE(shownArea(form), area);
        QVERIFY(child<QAbstractButton>(form, item)->isChecked());
    }

    // An arrow moves the focus and shows the area in one step, with no Enter between. From item 1,
    // Down leads to 2, two more to 4, and Up back to 3.
    void arrowKeysMoveBetweenTheAreaItems()
    {
        TestFolder folder;
        TForm1 form;
        QVERIFY(activate(form));
        auto *generator = child<QAbstractButton>(form, u"YuSoftLabel1"_s);
        generator->setFocus(Qt::TabFocusReason);
        press(&form, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), child(form, u"YuSoftLabel2"_s));
        QCOMPARE(shownArea(form), u"Panel2"_s);
        press(&form, Qt::Key_Down);
        press(&form, Qt::Key_Down);
        QCOMPARE(shownArea(form), u"Panel4"_s);
        press(&form, Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), child(form, u"YuSoftLabel3"_s));
        QCOMPARE(shownArea(form), u"Panel3"_s);
        // The area items are a group of their own: the sex chosen in the generator stays.
        QVERIFY(child<QAbstractButton>(form, u"FlatRadioButton1"_s)->isChecked());
    }

    void f1OpensTheHelpAndEscClosesIt()
    {
        TestFolder folder;
        TForm1 form;
        QVERIFY(activate(form));
        child(form, u"Edit1"_s)->setFocus();
        press(&form, Qt::Key_F1);
        // Polled, since the window may open only after the key event has returned.
        QTRY_VERIFY(HelpWindow::current());
        HelpWindow *help = HelpWindow::current();
        // The main window is still the active one at this point; Esc has to reach the help window
        // instead.
        QApplication::setActiveWindow(help);
        QVERIFY(QTest::qWaitForWindowActive(help));
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : help, Qt::Key_Escape);
        QTRY_VERIFY(!HelpWindow::current());
        // Neither opening nor closing the help may change the area behind it.
        QCOMPARE(shownArea(form), u"ScrollBox1"_s);
    }

    void ctrlQClosesTheWindow()
    {
        TestFolder folder;
        TForm1 form;
        QVERIFY(activate(form));
        child(form, u"Edit2"_s)->setFocus();
        press(&form, Qt::Key_Q, Qt::ControlModifier);
        // The form is a local object that still exists after closing, so its visibility can be
        // asked.
        QTRY_VERIFY(!form.isVisible());
    }

    // Return and the keypad's Enter are different key codes, and the keypad adds a modifier of its
    // own, so a shortcut for one does not cover the other.
    void ctrlEnterGeneratesWhileTheGeneratorIsShown_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ControlModifier);
        QTest::newRow("Ctrl+Enter of the keypad")
            << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::KeypadModifier);
    }

    void ctrlEnterGeneratesWhileTheGeneratorIsShown()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        TestFolder folder;
        TForm1 form;
        QVERIFY(activate(form));
        // Elsewhere the keys do not generate.
        form.YuSoftLabel3Click();
        child(form, u"FlatEdit2"_s)->setFocus();
        press(&form, key, modifiers);
        // The insult field belongs to a hidden area here, but its text can be read all the same.
        QVERIFY(insult(form).isEmpty());

        form.YuSoftLabel1Click();
        child(form, u"Edit1"_s)->setFocus();
        press(&form, key, modifiers);
        QVERIFY(!insult(form).isEmpty());
        // The test types no name, so the field must hold exactly "ты" after generating, with
        // nothing added by the key itself.
        QCOMPARE(child<QLineEdit>(form, u"Edit1"_s)->text(), u"ты"_s);
    }

    // The area column names the side bar item to click first, so that the button is visible and
    // can take the focus. In the "side bar item" row that area stays the generator, and the button
    // is another item of the bar.
    void enterPressesTheFocusedButton_data()
    {
        QTest::addColumn<QString>("area");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        QTest::newRow("generate, Return") << u"YuSoftLabel1"_s << u"FlatButton3"_s << int(Qt::Key_Return);
        QTest::newRow("generate, Enter") << u"YuSoftLabel1"_s << u"FlatButton3"_s << int(Qt::Key_Enter);
        QTest::newRow("side bar item") << u"YuSoftLabel1"_s << u"YuSoftLabel2"_s << int(Qt::Key_Return);
        QTest::newRow("advertisement") << u"YuSoftLabel1"_s << u"Image1"_s << int(Qt::Key_Return);
        QTest::newRow("editor's tool button") << u"YuSoftLabel2"_s << u"ToolButton14"_s << int(Qt::Key_Return);
        QTest::newRow("profile button") << u"YuSoftLabel4"_s << u"FlatButton7"_s << int(Qt::Key_Return);
    }

    void enterPressesTheFocusedButton()
    {
        QFETCH(QString, area);
        QFETCH(QString, button);
        QFETCH(int, key);
        TestFolder folder;
        TForm1 form;
        QVERIFY(activate(form));
        child<QAbstractButton>(form, area)->click();
        auto *pressed = child<QAbstractButton>(form, button);
        bool clicked = false;
        // The signal is watched instead of an effect, because the buttons of these rows do
        // unrelated things and one check has to fit them all.
        connect(pressed, &QAbstractButton::clicked, this, [&clicked] { clicked = true; });
        pressed->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), pressed);
        // The modifier matches what a real keyboard sends: Enter comes from the keypad, Return
        // does not.
        press(&form, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QVERIFY(clicked);
    }

    void enterPressesTheFocusedButtonOfTheProfileDialog()
    {
        TestFolder folder;
        // Created on the heap because the dialog deletes itself when it closes, which a local
        // object must not do. The QPointer below turns null at that moment, and so shows the
        // deletion without touching freed memory.
        auto *dialog = new TForm2(nullptr, SettingsStore());
        dialog->show();
        QApplication::setActiveWindow(dialog);
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        const QPointer<TForm2> alive(dialog);
        // Enter in a field presses no button of the dialog.
        child(dialog, u"Edit2"_s)->setFocus();
        press(dialog, Qt::Key_Return);
        QVERIFY(dialog->isVisible());
        // On "Да я попозже заполню..." it closes the dialog, which stores nothing.
        child(dialog, u"Button2"_s)->setFocus();
        press(dialog, Qt::Key_Return);
        QTRY_VERIFY(!alive);
        QVERIFY(!SettingsStore().openKey(TForm2::profileKey, false));
    }

    // Plain Return in the very field where Ctrl+Return generates: neither an insult nor a dialog
    // may follow.
    void enterInAFieldPressesNothing()
    {
        TestFolder folder;
        TForm1 form;
        QVERIFY(activate(form));
        child(form, u"Edit1"_s)->setFocus();
        press(&form, Qt::Key_Return);
        QVERIFY(insult(form).isEmpty());
        QVERIFY(Dialogs::takeShown().isEmpty());
    }

    void tabLeavesTheLetterText()
    {
        TestFolder folder;
        TForm1 form;
        QVERIFY(activate(form));
        form.YuSoftLabel3Click();
        auto *text = child<QPlainTextEdit>(form, u"FlatMemo2"_s);
        text->setFocus();
        // Text goes in first, so that a Tab taken as a character would show up as a difference
        // from "Привет".
        typeText(text, u"Привет"_s);
        press(&form, Qt::Key_Tab);
        QCOMPARE(text->toPlainText(), u"Привет"_s);
        QCOMPARE(QApplication::focusWidget(), child(form, u"FlatButton4"_s));
        // Qt reports Shift+Tab as Key_Backtab with the Shift modifier still set, so both are sent.
        // The first press returns from the send button to the text, the second goes on to the
        // subject field.
        press(&form, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), text);
        press(&form, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), child(form, u"FlatEdit2"_s));
    }

    // Some letters serve two areas: "И" leads to Edit1 in the generator but to FlatEdit4 in the
    // letter, and "К" to Edit4 or FlatCheckBox4. The area must therefore be open before the letter
    // is pressed.
    void hotKeysOfTheCaptionsReachTheirControls_data()
    {
        QTest::addColumn<QString>("area");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QString>("control");
        QTest::newRow("first name") << u"YuSoftLabel1"_s << u"И"_s << u"Edit1"_s;
        QTest::newRow("surname") << u"YuSoftLabel1"_s << u"Ф"_s << u"Edit2"_s;
        QTest::newRow("patronymic") << u"YuSoftLabel1"_s << u"О"_s << u"Edit3"_s;
        QTest::newRow("nickname") << u"YuSoftLabel1"_s << u"К"_s << u"Edit4"_s;
        QTest::newRow("bases") << u"YuSoftLabel1"_s << u"В"_s << u"CheckListBox1"_s;
        QTest::newRow("woman") << u"YuSoftLabel1"_s << u"Ж"_s << u"FlatRadioButton2"_s;
        QTest::newRow("sender") << u"YuSoftLabel3"_s << u"И"_s << u"FlatEdit4"_s;
        QTest::newRow("recipient") << u"YuSoftLabel3"_s << u"А"_s << u"FlatEdit1"_s;
        QTest::newRow("subject") << u"YuSoftLabel3"_s << u"Т"_s << u"FlatEdit2"_s;
        QTest::newRow("letter text") << u"YuSoftLabel3"_s << u"Е"_s << u"FlatMemo2"_s;
        QTest::newRow("ask for bases") << u"YuSoftLabel4"_s << u"К"_s << u"FlatCheckBox4"_s;
    }

    void hotKeysOfTheCaptionsReachTheirControls()
    {
        QFETCH(QString, area);
        QFETCH(QString, letter);
        QFETCH(QString, control);
        TestFolder folder;
        TForm1 form;
        QVERIFY(activate(form));
        child<QAbstractButton>(form, area)->click();
        // Starts from the side bar, which is none of the expected controls, so the focus has to
        // move for the test to pass.
        child(form, area)->setFocus();
        pressWithAlt(&form, letter.at(0));
        QTRY_COMPARE(QApplication::focusWidget(), child(form, control));
    }

    // Unlike the caption keys above, which only move the focus, this one must carry out the
    // button's action while the focus is in another field.
    void hotKeyOfTheGenerateButtonGenerates()
    {
        TestFolder folder;
        TForm1 form;
        QVERIFY(activate(form));
        child(form, u"Edit2"_s)->setFocus();
        // This is the Cyrillic letter, code 0x0421, not the Latin one that looks the same; the
        // Latin letter would send another key.
        pressWithAlt(&form, u'С');
        QTRY_VERIFY(!insult(form).isEmpty());
    }
};

// Creates the QApplication that widgets and focus need, then runs the private slots as tests.
QTEST_MAIN(KeyboardTest)
#include "KeyboardTest.moc"
