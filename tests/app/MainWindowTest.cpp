/*
 * Drives the real main window through its public click handlers, through synthetic mouse events
 * and through child controls looked up by object name, then checks areas, colours, geometry, the
 * clip's state and the dialogs raised. Each test builds a TestFolder and then a TForm1 on the
 * stack, so the window is destroyed before the folder it works in. Dialogs is in test mode
 * throughout: answers are queued before the action that asks, and whatever was raised is fetched
 * afterwards with takeShown().
 */
#include "Controls.h"
#include "TestFolder.h"
#include "app/TForm1.h"
#include "platform/InstallSettings.h"
#include "platform/gui/ClipPlayer.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/HaloLabel.h"
#include "platform/gui/HelpWindow.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDateTimeEdit>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class MainWindowTest : public QObject
{
    Q_OBJECT

    static QString visibleArea(const TForm1 &form)
    {
        // All four areas are asked, not just the expected one, so an area left showing next to
        // another gives "ScrollBox1,Panel2" and fails the comparison. No visible area gives an
        // empty string. isVisibleTo() tells whether the area would be seen once the form is, so
        // this also works on a form that was never shown.
        QStringList shown;
        for (const QString &name : { u"ScrollBox1"_s, u"Panel2"_s, u"Panel3"_s, u"Panel4"_s }) {
            if (child(form, name)->isVisibleTo(&form))
                shown.append(name);
        }
        return shown.join(u',');
    }

private slots:
    // Runs before each test and each data row, and cleanup() runs after it even when a check
    // failed, so test mode does not depend on how the previous test ended.
    void init() { Dialogs::setTestMode(true); }
    void cleanup() { Dialogs::setTestMode(false); }

    void startsWithTheGeneratorArea()
    {
        TestFolder folder;
        TForm1 form;
        QCOMPARE(form.size(), TForm1::designedClientSize);
        QCOMPARE(visibleArea(form), u"ScrollBox1"_s);
        // The clip sits in the letter area, which is hidden at the start, so it must not be
        // running yet.
        QVERIFY(!child<ClipPlayer>(form, u"Animate1"_s)->isActive());
        QCOMPARE(child(form, u"Animate1"_s)->parentWidget(), child(form, u"Panel3"_s));
        QCOMPARE(child(form, u"Animate1"_s)->size(), QSize(64, 64));
    }

    // Each kind of control draws its text with another palette role: labels with WindowText, edits
    // and memos with Text, buttons with ButtonText. The controls are picked from different kinds
    // so that all three roles are covered.
    void textIsDrawnInTheWindowsColour()
    {
        TestFolder folder;
        TForm1 form;
        const QColor colour(0x1A, 0x33, 0x4D);
        QCOMPARE(child(form, u"Label1"_s)->palette().color(QPalette::WindowText), colour);
        QCOMPARE(child(form, u"Edit1"_s)->palette().color(QPalette::Text), colour);
        QCOMPARE(child(form, u"FlatButton3"_s)->palette().color(QPalette::ButtonText), colour);
        QCOMPARE(child(form, u"Label7"_s)->palette().color(QPalette::WindowText), colour);
        QCOMPARE(child(form, u"FlatMemo4"_s)->palette().color(QPalette::Text), colour);
    }

    // The two picture rows expect the same area as the label rows "letter" and "editor": a picture
    // in the side bar acts like its label.
    void sideBarSwitchesTheAreas_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("area");
        QTest::addColumn<bool>("animated");
        QTest::newRow("generator") << u"YuSoftLabel1"_s << u"ScrollBox1"_s << false;
        QTest::newRow("editor") << u"YuSoftLabel2"_s << u"Panel2"_s << false;
        QTest::newRow("letter") << u"YuSoftLabel3"_s << u"Panel3"_s << true;
        QTest::newRow("sync") << u"YuSoftLabel4"_s << u"Panel4"_s << false;
        QTest::newRow("letter picture") << u"Image8"_s << u"Panel3"_s << true;
        QTest::newRow("editor picture") << u"Image6"_s << u"Panel2"_s << false;
    }

    void sideBarSwitchesTheAreas()
    {
        QFETCH(QString, item);
        QFETCH(QString, area);
        QFETCH(bool, animated);
        TestFolder folder;
        TForm1 form;
        form.show();
        // From the letter area, so that the animation has to stop again where the row says so.
        QTest::mouseClick(child(form, u"YuSoftLabel3"_s), Qt::LeftButton);
        // In the "letter" row this is a second click on the same item, so the row also shows that
        // choosing the current area again keeps it open and its clip running.
        QTest::mouseClick(child(form, item), Qt::LeftButton);
        QCOMPARE(visibleArea(form), area);
        QCOMPARE(child<ClipPlayer>(form, u"Animate1"_s)->isActive(), animated);
        QVERIFY(Dialogs::takeShown().isEmpty());
    }

    void everyControlAUserCanUseHasAnAccessibleName()
    {
        TestFolder folder;
        TForm1 form;
        // The pictures that react to a click: the advertisement and the side bar's.
        const QStringList clickablePictures
            = { u"Image1"_s, u"Image5"_s, u"Image6"_s, u"Image8"_s, u"Image9"_s, u"Image11"_s };
        // Names are collected and not checked one at a time, so a failure lists every control
        // without an accessible name at once.
        QStringList nameless;
        // Counted so that the test cannot pass by finding nothing: with no matching control the
        // list of nameless ones would be empty too.
        int controls = 0;
        // The search is recursive and takes in hidden widgets, so the controls of all areas are
        // checked although just one area is showing.
        for (const QWidget *widget : form.findChildren<QWidget *>()) {
            const bool usable = qobject_cast<const QAbstractButton *>(widget)
                || qobject_cast<const QAbstractItemView *>(widget) || qobject_cast<const QLineEdit *>(widget)
                || qobject_cast<const QPlainTextEdit *>(widget) || qobject_cast<const HaloLabel *>(widget)
                || qobject_cast<const QDateTimeEdit *>(widget) || clickablePictures.contains(widget->objectName());
            // Parts that Qt makes of its own controls (scroll bars, the tool bar's extension) are named by Qt.
            if (!usable || widget->objectName().isEmpty() || widget->objectName().startsWith(u"qt_"_s))
                continue;
            ++controls;
            if (widget->accessibleName().isEmpty())
                nameless.append(widget->objectName());
        }
        QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(u", "_s)));
        // The side bar, the advertisement and the controls of the four areas.
        QVERIFY(controls > 60);
        // The side bar's label and its picture lead to the same area, so both carry the same
        // spoken name.
        QCOMPARE(child(form, u"YuSoftLabel4"_s)->accessibleName(), u"Синхронизация с интернетом"_s);
        QCOMPARE(child(form, u"Image9"_s)->accessibleName(), u"Синхронизация с интернетом"_s);
    }

    // Opening the letter area copies the generator's text from FlatMemo1 into the letter in
    // FlatMemo2, but only when there is some. The first half runs before anything is generated and
    // the user's own text has to stay; the second half generates first and the text is replaced.
    void letterTakesOnlyANonEmptyResult()
    {
        TestFolder folder;
        TForm1 form;
        auto *letter = child<QPlainTextEdit>(form, u"FlatMemo2"_s);
        letter->setPlainText(u"мой текст"_s);
        form.YuSoftLabel3Click();
        QCOMPARE(letter->toPlainText(), u"мой текст"_s);

        form.YuSoftLabel1Click();
        child<QPushButton>(form, u"FlatButton3"_s)->click();
        const QString insult = child<QPlainTextEdit>(form, u"FlatMemo1"_s)->toPlainText();
        QVERIFY(!insult.isEmpty());
        // A text that differs from the generated one, so that the last comparison can succeed only
        // if opening the area really replaced it.
        letter->setPlainText(u"другой текст"_s);
        form.YuSoftLabel3Click();
        QCOMPARE(letter->toPlainText(), insult);
    }

    void resizeKeepsTheStripsAtTheEdges()
    {
        TestFolder folder;
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Grows the window, shrinks it, and ends at the designed size, so the layout must also
        // find its way back and not just drift from the previous size.
        for (const QSize size : { QSize(900, 600), QSize(800, 480), TForm1::designedClientSize }) {
            form.resize(size);
            const QRect bottom = child(form, u"wiaTile3"_s)->geometry();
            // QRect::bottom() and right() name the last pixel inside the rectangle, hence the + 1
            // here and below. At a height of 600 the strip's last row is 599.
            QCOMPARE(bottom.bottom() + 1, size.height());
            QCOMPARE(bottom.width(), form.frameGeometry().width() - 61);
            // The side strip fills what the fixed pieces above and below leave: 600 - 120 - 114 =
            // 366 at the first size, 246 at the second.
            QCOMPARE(child(form, u"wiaTile1"_s)->height(), size.height() - 120 - 114);
            // At a width of 900 this is 900 - 110 - 468 + 1 = 323, at 800 it is 223.
            QCOMPARE(child(form, u"wiaTile2"_s)->width(), size.width() - 110 - 468 + 1);
            // The right-hand pictures reach one pixel past the client area: at a width of 900 the
            // last column is 900, while the last visible one is 899. Image7 in the corner does the
            // same.
            QCOMPARE(child(form, u"Image4"_s)->geometry().right() + 1, size.width() + 1);
            QCOMPARE(child(form, u"Image3"_s)->geometry().bottom() + 1, size.height());
            QCOMPARE(child(form, u"Image7"_s)->geometry().bottomRight() + QPoint(1, 1),
                QPoint(size.width() + 1, size.height()));
            const QRect generator = child(form, u"ScrollBox1"_s)->geometry();
            QCOMPARE(generator.topLeft(), QPoint(232, 24));
            // The generator area touches the right edge and keeps 37 pixels free below. From its
            // fixed corner at 232, 24 that makes it 668 by 539 in a 900 by 600 window.
            QCOMPARE(size.width() - generator.right() - 1, 0);
            QCOMPARE(size.height() - generator.bottom() - 1, 37);
            const QRect sync = child(form, u"Panel4"_s)->geometry();
            QCOMPARE(size.width() - sync.right() - 1, 11);
            QCOMPARE(size.height() - sync.bottom() - 1, 44);
        }
    }

    void haloLightsUnderTheMouse()
    {
        TestFolder folder;
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto *label = child<HaloLabel>(form, u"YuSoftLabel2"_s);
        QCOMPARE(label->text(), u"Изменить базу данных"_s);
        QCOMPARE(label->haloColor(), QColor(0xEF, 0xE9, 0xE0));
        // The events are sent straight to the label, so the result does not hang on where the real
        // pointer is or on the platform moving it. The three points are the local, scene and
        // global positions.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), label->mapToGlobal(QPointF(5, 5)));
        QCoreApplication::sendEvent(label, &enter);
        QCOMPARE(label->haloColor(), QColor(0xFF, 0xF8, 0xB3));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(label, &leave);
        QCOMPARE(label->haloColor(), QColor(0xEF, 0xE9, 0xE0));
    }

    void advertisementNotice()
    {
        TestFolder folder;
        TForm1 form;
        form.show();
        QTest::mouseClick(child(form, u"Image1"_s), Qt::LeftButton);
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Dialogs::Kind::Notice);
        // The expected text keeps the unusual "\n\r" order, so changing it to "\r\n" in the window
        // would fail here. The address comes from InstallSettings, so it is not repeated in the
        // test.
        QCOMPARE(shown[0].text,
            u"Здесь могла бы быть ваша реклама!\n\r"_s + InstallSettings(SettingsStore()).authorEmail()
                + u"\n\rПишите и все такое.\n\r\n\rЗ.Ы. Но помните: утром деньги - вечером стулья."_s);
        QCOMPARE(child(form, u"Image1"_s)->toolTip(), u"Здесь могла бы быть ваша реклама!"_s);
    }

    // There is no row for a missing file that is left alone: the last branch of the test reads the
    // damaged bytes back, and such a row would need a check of its own.
    void damagedOrMissingHelpIsOfferedBack_data()
    {
        QTest::addColumn<bool>("missing");
        QTest::addColumn<bool>("restore");
        QTest::newRow("damaged, restored") << false << true;
        QTest::newRow("damaged, left") << false << false;
        QTest::newRow("missing, restored") << true << true;
    }

    void damagedOrMissingHelpIsOfferedBack()
    {
        QFETCH(bool, missing);
        QFETCH(bool, restore);
        TestFolder folder;
        TForm1 form;
        // QVERIFY expands to a complete do/while statement, so the else below still belongs to
        // this if.
        if (missing)
            QVERIFY(QFile::remove(folder.path(u"Help/Grumbex.chm"_s)));
        else
            folder.writeBytes(u"Help/Grumbex.chm"_s, "not a help file");
        // Has to come before the click: the question is raised while the click is handled, and the
        // answer is taken from the queue.
        Dialogs::queueAnswer(restore);
        form.YuSoftLabel5Click();
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Dialogs::Kind::Question);
        const QString path = folder.path(u"Help/Grumbex.chm"_s);
        // The parentheses are needed. Without them + would bind tighter than ?: and the closing
        // question would be added to the "damaged" wording only.
        QCOMPARE(shown[0].text,
            (missing ? u"Файл помощи "_s + path + u" не найден."_s : u"Файл помощи "_s + path + u" повреждён."_s)
                + u"\r\nВосстановить его из копии, которая есть в программе?"_s);
        // Declining must leave help closed; accepting restores the file and goes on to open it in
        // the same click.
        QCOMPARE(HelpWindow::current() != nullptr, restore);
        if (restore) {
            QFile shipped(QStringLiteral(GRUMBEX_DATA_DIR "/Help/Grumbex.chm"));
            QVERIFY(shipped.open(QIODevice::ReadOnly));
            QCOMPARE(folder.readBytes(u"Help/Grumbex.chm"_s), shipped.readAll());
            // Closed here so that no help window outlives this row. current() may become null only
            // after the event loop has run, so the check waits for it.
            HelpWindow::current()->close();
            QTRY_VERIFY(!HelpWindow::current());
        } else {
            QCOMPARE(folder.readBytes(u"Help/Grumbex.chm"_s), QByteArray("not a help file"));
        }
        // Help opens beside the main window and is not an area, so the generator area must still
        // be the one showing.
        QCOMPARE(visibleArea(form), u"ScrollBox1"_s);
    }

    void helpOpensTheIndexPage()
    {
        TestFolder folder;
        TForm1 form;
        form.YuSoftLabel5Click();
        QVERIFY(Dialogs::takeShown().isEmpty());
        QWidget *help = nullptr;
        // The help window is a top-level window, so it is looked for among the application's
        // windows and not among the form's children.
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->objectName() == u"HelpWindow"_s && window->isVisible())
                help = window;
        }
        QVERIFY(help);
        help->close();
    }
};

// QTEST_MAIN makes the QApplication that widgets need. The moc file is included last because the
// class with Q_OBJECT is defined in this source file.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
