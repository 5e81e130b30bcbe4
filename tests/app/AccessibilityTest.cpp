// The main window as a screen reader meets it: the roles, names, states and actions that the
// accessibility interfaces report, the labels that change read as they stand, and the order in
// which Tab walks the controls.

#include "Controls.h"
#include "TestFolder.h"
#include "app/TForm1.h"
#include "mail/SmtpClient.h"
#include "mail/gui/LetterArea.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/HelpWindow.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Qt creates the interface on demand and keeps ownership, so callers must not delete it. A missing
// one ends the whole run through qFatal instead of failing a single test, which lets callers use
// the result without a null check.
QAccessibleInterface *spoken(QObject *object)
{
    QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(object);
    if (!interface)
        qFatal("no accessibility interface for %s", qPrintable(object->objectName()));
    return interface;
}

// Joins the names of the visible areas, so one comparison proves both that the right area is shown
// and that the others are hidden: two at once would give "ScrollBox1,Panel2", none an empty
// string. isVisibleTo() asks whether the area would be visible if the form were, so this also
// works in the tests that never show the form.
QString shownArea(const TForm1 &form)
{
    QStringList shown;
    for (const QString &name : { u"ScrollBox1"_s, u"Panel2"_s, u"Panel3"_s, u"Panel4"_s }) {
        if (child(form, name)->isVisibleTo(&form))
            shown.append(name);
    }
    return shown.join(u',');
}

} // namespace

class AccessibilityTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around each data row as well as each plain test, so no row
    // inherits the mode or the window of the one before.
    void init() { Dialogs::setTestMode(true); }

    void cleanup()
    {
        Dialogs::setTestMode(false);
        // A help window left open by a test could make HelpWindow::current() non-null before the
        // next test has pressed anything.
        if (HelpWindow *help = HelpWindow::current())
            delete help;
    }

    void areaItemsArePageTabsThatShowTheirArea_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("area");
        QTest::newRow("generator") << u"YuSoftLabel1"_s << u"Генерировать ругательство"_s << u"Ctrl+1"_s
                                   << u"ScrollBox1"_s;
        QTest::newRow("editor") << u"YuSoftLabel2"_s << u"Изменить базу данных"_s << u"Ctrl+2"_s << u"Panel2"_s;
        QTest::newRow("letter") << u"YuSoftLabel3"_s << u"Послать анонимку"_s << u"Ctrl+3"_s << u"Panel3"_s;
        QTest::newRow("sync") << u"YuSoftLabel4"_s << u"Синхронизация с интернетом"_s << u"Ctrl+4"_s << u"Panel4"_s;
    }

    void areaItemsArePageTabsThatShowTheirArea()
    {
        QFETCH(QString, item);
        QFETCH(QString, caption);
        QFETCH(QString, key);
        QFETCH(QString, area);
        // Declared before the form, so that the form is destroyed first and the folder outlives
        // it.
        TestFolder folder;
        TForm1 form;
        form.show();
        // From another area, so that pressing has something to change.
        const QString other = item == u"YuSoftLabel4"_s ? u"YuSoftLabel1"_s : u"YuSoftLabel4"_s;
        // For the "generator" row this presses YuSoftLabel4, which leaves ScrollBox1 for Panel4,
        // and the press under test has to bring ScrollBox1 back. Only the "sync" row goes by way
        // of YuSoftLabel1.
        spoken(child(form, other))->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(shownArea(form) != area);

        QAccessibleInterface *tab = spoken(child(form, item));
        QCOMPARE(tab->role(), QAccessible::PageTab);
        QCOMPARE(tab->text(QAccessible::Name), caption);
        QVERIFY(tab->state().focusable);
        QVERIFY(tab->state().selectable);
        // Checked before the press as well as after it, so that a state that is stuck at selected
        // fails here.
        QVERIFY(!tab->state().selected);
        QAccessibleActionInterface *actions = tab->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // The whole list is compared, so a second key bound to the item would fail the test too.
        QCOMPARE(actions->keyBindingsForAction(QAccessibleActionInterface::pressAction()), QStringList { key });

        actions->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(shownArea(form), area);
        QVERIFY(tab->state().selected);
        // Selection has to move from one tab to the other, not merely be added to the new one.
        QVERIFY(!spoken(child(form, other))->state().selected);
        QVERIFY(Dialogs::takeShown().isEmpty());
    }

    // Unlike the four area items, this one reports itself as a button and its press leaves the
    // shown area alone. The form stays hidden here, since neither the press nor the checks need it
    // on the screen.
    void helpItemIsAButtonThatOpensTheHelp()
    {
        TestFolder folder;
        TForm1 form;
        QAccessibleInterface *help = spoken(child(form, u"YuSoftLabel5"_s));
        QCOMPARE(help->role(), QAccessible::Button);
        QCOMPARE(help->text(QAccessible::Name), u"Помощь"_s);
        QVERIFY(help->state().focusable);
        QAccessibleActionInterface *actions = help->actionInterface();
        QVERIFY(actions);
        QCOMPARE(actions->keyBindingsForAction(QAccessibleActionInterface::pressAction()), QStringList { u"F1"_s });
        actions->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(HelpWindow::current());
        QCOMPARE(shownArea(form), u"ScrollBox1"_s);
    }

    // The notices column is the number of dialogs a press may bring up. The advertisement expects
    // ScrollBox1, the area a new form starts with, so its press changes no area but gives one
    // notice; the three other pictures change the area and give none.
    void picturesThatReactToAClickArePressButtons_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("tabStop");
        QTest::addColumn<QString>("area");
        QTest::addColumn<int>("notices");
        QTest::newRow("advertisement") << u"Image1"_s << u"Здесь могла бы быть ваша реклама!"_s << true
                                       << u"ScrollBox1"_s << 1;
        QTest::newRow("editor") << u"Image6"_s << u"Изменить базу данных"_s << false << u"Panel2"_s << 0;
        QTest::newRow("letter") << u"Image8"_s << u"Послать анонимку"_s << false << u"Panel3"_s << 0;
        QTest::newRow("sync") << u"Image9"_s << u"Синхронизация с интернетом"_s << false << u"Panel4"_s << 0;
    }

    void picturesThatReactToAClickArePressButtons()
    {
        QFETCH(QString, picture);
        QFETCH(QString, name);
        QFETCH(bool, tabStop);
        QFETCH(QString, area);
        QFETCH(int, notices);
        TestFolder folder;
        TForm1 form;
        QAccessibleInterface *button = spoken(child(form, picture));
        QCOMPARE(button->role(), QAccessible::Button);
        QCOMPARE(button->text(QAccessible::Name), name);
        // A side bar picture leaves the tab stop to its label.
        QCOMPARE(button->state().focusable, tabStop);
        QVERIFY(button->actionInterface());
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // Pressed as a button is, with a short press to see.
        QTRY_COMPARE(shownArea(form), area);
        // The comma expression adds what each poll takes to the list before it compares the size,
        // so a notice that arrives late is still counted. With notices at 0 the first poll passes
        // at once, and the exact comparison below then rejects a notice already taken.
        QList<Dialogs::Shown> shown;
        QTRY_VERIFY((shown += Dialogs::takeShown(), shown.size() >= notices));
        QCOMPARE(shown.size(), notices);
    }

    // Follows the labels through two flows on one form: generating an insult changes Label12 and
    // Label13, then a failed letter changes Label11. The accessible name has to follow the text,
    // while the description keeps telling what the line is for.
    void changingLabelsAreReadAsTheyStand()
    {
        TestFolder folder;
        TForm1 form;
        form.show();
        auto *personLine = child<QLabel>(form, u"Label12"_s);
        auto *totalsLine = child<QLabel>(form, u"Label13"_s);
        auto *status = child<QLabel>(form, u"Label11"_s);
        QCOMPARE(spoken(status)->text(QAccessible::Name), u"Готово"_s);

        child<QPushButton>(form, u"FlatButton3"_s)->click();
        QCOMPARE(spoken(personLine)->text(QAccessible::Name), u"Это 1 ругательство в его сторону."_s);
        // The number in the total is not fixed here; the name is held against the label's own
        // text, and the next line checks only how that text begins.
        QCOMPARE(spoken(totalsLine)->text(QAccessible::Name), totalsLine->text());
        QVERIFY(totalsLine->text().startsWith(u"Всего программой создано "_s));
        // What each line is stays told, beside what it says.
        QCOMPARE(spoken(personLine)->text(QAccessible::Description), u"Ругательств этому человеку"_s);
        QCOMPARE(spoken(totalsLine)->text(QAccessible::Description), u"Всего ругательств"_s);

        // A letter that finds no server ends "Не отправлено", and a screen reader hears so.
        QTcpServer closed;
        // Listening without a port number makes the system pick a free one. Once the server is
        // closed nothing listens on that port, so the connection fails on the local machine and
        // the test needs no mail server.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        // Starts from the settings in force, so that only the host and the port differ.
        MailServerSettings nowhere = form.letterArea()->mailServerSettings();
        nowhere.host = u"127.0.0.1"_s;
        nowhere.port = port;
        form.letterArea()->setMailServerSettings(nowhere);
        form.YuSoftLabel3Click();
        child<QPushButton>(form, u"FlatButton4"_s)->click();
        // The failure may be reported after click() has returned, so the label is polled first;
        // the spoken texts are compared once it has changed.
        QTRY_COMPARE(status->text(), u"Не отправлено"_s);
        QCOMPARE(spoken(status)->text(QAccessible::Name), u"Не отправлено"_s);
        QCOMPARE(spoken(status)->text(QAccessible::Description), u"Состояние отправки"_s);
    }

    // The areaControls column lists accessible names in the order Tab should reach them. It leaves
    // out the side bar and the advertisement, which the test adds around each list because they
    // are the same for the four areas.
    void tabWalksTheSideBarTheShownAreaAndTheAdvertisement_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("areaControls");
        QTest::newRow("generator") << u"YuSoftLabel1"_s << u"Генерировать ругательство"_s
                                   << QStringList { u"Имя"_s, u"Фамилия"_s, u"Отчество"_s, u"Кличка"_s, u"Мужчина"_s,
                                          u"Генерировать ругательство - ультиматум по дате рождения человека"_s,
                                          u"Базы данных слов"_s, u"Сгенерировать ругательство"_s };
        // Of the word classes, as of the area items, Tab stops at the one chosen.
        QTest::newRow("editor") << u"YuSoftLabel2"_s << u"Изменить базу данных"_s
                                << QStringList { u"Слова"_s, u"Существительные мужского пола"_s, u"База данных"_s,
                                       u"Добавить слово"_s, u"Удалить слово"_s, u"Переместить в неиспользуемые"_s,
                                       u"Создать базу данных"_s, u"Удалить базу данных"_s,
                                       u"Проверить существование слова"_s, u"База неиспользуемых слов"_s };
        QTest::newRow("letter") << u"YuSoftLabel3"_s << u"Послать анонимку"_s
                                << QStringList { u"Имя отправителя"_s, u"Адрес отправителя"_s, u"Адрес получателя"_s,
                                       u"Тема"_s, u"Текст сообщения"_s, u"Отправить"_s, u"Выбрать службу..."_s,
                                       u"Ответы сервера"_s };
        QTest::newRow("sync") << u"YuSoftLabel4"_s << u"Синхронизация с интернетом"_s
                              << QStringList { u"Журнал синхронизации"_s, u"Проверять обновление"_s,
                                     u"Проверять базы данных"_s, u"Спрашивать, какие синхронизировать"_s,
                                     // "Синхронизировать..." waits for a profile.
                                     u"Отменить"_s, u"Ввести инфу о себе"_s, u"Настроить Proxy..."_s };
    }

    // The walk must end on the item it began with, which proves that the focus chain is a closed
    // circle. For the "letter" row that is the caption, the help, eight controls, the
    // advertisement and the caption again: twelve names, reached with eleven presses of Tab.
    void tabWalksTheSideBarTheShownAreaAndTheAdvertisement()
    {
        QFETCH(QString, item);
        QFETCH(QString, caption);
        QFETCH(QStringList, areaControls);
        TestFolder folder;
        TForm1 form;
        form.show();
        // Keyboard focus needs an active window; without one focusWidget() may be null and the
        // walk could not start.
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        child<QAbstractButton>(form, item)->click();
        // click() shows the area but does not move the focus, so the starting point is set
        // separately.
        child(form, item)->setFocus(Qt::TabFocusReason);

        // Of the four area items, as of a row of tabs, Tab stops at the one shown; the arrow keys
        // go to the others (KeyboardTest).
        const QStringList expected = QStringList { caption, u"Помощь"_s } + areaControls
            + QStringList { u"Здесь могла бы быть ваша реклама!"_s, caption };
        // The first name is read before a key is pressed, which is why the loop starts at 1.
        QStringList walked { spoken(QApplication::focusWidget())->text(QAccessible::Name) };
        for (qsizetype i = 1; i < expected.size(); ++i) {
            // The widget is asked for anew at each step, because the key before has moved the
            // focus.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked.append(spoken(QApplication::focusWidget())->text(QAccessible::Name));
        }
        QCOMPARE(walked, expected);
    }
};

// Supplies main() with a QApplication. The .moc include after it is needed because a class with
// Q_OBJECT is defined in this source file.
QTEST_MAIN(AccessibilityTest)
#include "AccessibilityTest.moc"
