// How the main window and its dialogs look under a desktop colour scheme of their own: every colour
// from the program's one palette, check boxes and gauges readable under a dark scheme, and every
// control in sight at the window's smallest size, the generator's result included.

#include "Controls.h"
#include "TestFolder.h"
#include "app/TForm1.h"
#include "app/TForm2.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/HelpWindow.h"
#include "platform/gui/Look.h"
#include "platform/gui/TForm3.h"
#include "sync/gui/TForm4.h"

#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolBar>

using namespace Qt::Literals::StringLiterals;

namespace {

// A dark desktop colour scheme, as a platform theme gives it to every Qt program (light text on
// near-black), with other colours for buttons, views and fields than the program's.
QPalette darkScheme()
{
    QPalette dark;
    const struct
    {
        QPalette::ColorRole role;
        QColor colour;
    } roles[] = {
        { QPalette::Window, QColor(0x20, 0x22, 0x24) },
        { QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE) },
        { QPalette::Base, QColor(0x14, 0x15, 0x16) },
        { QPalette::AlternateBase, QColor(0x1D, 0x1E, 0x1F) },
        { QPalette::Text, QColor(0xF0, 0xF0, 0xF0) },
        { QPalette::Button, QColor(0x31, 0x36, 0x3B) },
        { QPalette::ButtonText, QColor(0xFC, 0xFC, 0xFC) },
        { QPalette::Highlight, QColor(0x3D, 0xAE, 0xE9) },
        { QPalette::HighlightedText, QColor(0xFC, 0xFC, 0xFC) },
        { QPalette::Light, QColor(0x40, 0x40, 0x40) },
        { QPalette::Midlight, QColor(0x30, 0x30, 0x30) },
        { QPalette::Mid, QColor(0x25, 0x25, 0x25) },
        { QPalette::Dark, QColor(0x10, 0x10, 0x10) },
        { QPalette::Shadow, QColor(0x00, 0x00, 0x00) },
        { QPalette::ToolTipBase, QColor(0x31, 0x36, 0x3B) },
        { QPalette::ToolTipText, QColor(0xFC, 0xFC, 0xFC) },
        { QPalette::PlaceholderText, QColor(0x80, 0x80, 0x80) },
        { QPalette::Link, QColor(0x1D, 0x99, 0xF3) },
        { QPalette::LinkVisited, QColor(0x9B, 0x59, 0xB6) },
        { QPalette::BrightText, QColor(0xFF, 0xFF, 0xFF) },
    };
    for (const auto &entry : roles)
        dark.setColor(QPalette::All, entry.role, entry.colour);
    return dark;
}

// Under a dark scheme for as long as it lives.
class DarkScheme
{
public:
    DarkScheme()
        : m_before(QApplication::palette())
    {
        QApplication::setPalette(darkScheme());
    }
    ~DarkScheme() { QApplication::setPalette(m_before); }

private:
    QPalette m_before;
};

// Every colour of the widget and of everything in it that differs from the program's palette, and
// every one of them that a style sheet (which cuts a control off from its window's palette) styles.
QStringList foreignColours(QWidget *window)
{
    const QPalette one = Look::palette();
    QStringList foreign;
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.prepend(window);
    for (const QWidget *widget : std::as_const(widgets)) {
        // Windows of their own (menus, a calendar's pop-up, a dialog) and what is in them are not
        // this window's.
        if (widget->window() != window)
            continue;
        const QString name = widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                            : widget->objectName();
        if (widget->testAttribute(Qt::WA_StyleSheet))
            foreign.append(name + u": style sheet"_s);
        for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
            for (int role = 0; role < QPalette::NColorRoles; ++role) {
                if (role == QPalette::NoRole)
                    continue;
                const QColor colour = widget->palette().color(group, QPalette::ColorRole(role));
                if (colour != one.color(group, QPalette::ColorRole(role)))
                    foreign.append(u"%1: group %2 role %3 %4"_s.arg(name).arg(group).arg(role).arg(colour.name()));
            }
        }
    }
    return foreign;
}

double lightness(QRgb pixel)
{
    return QColor(pixel).lightnessF();
}

} // namespace

class WindowLookTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { Dialogs::setTestMode(true); }

    void cleanup()
    {
        Dialogs::setTestMode(false);
        if (HelpWindow *help = HelpWindow::current())
            delete help;
    }

    void everyColourOfTheWindowComesFromTheProgramsPalette()
    {
        TestFolder folder;
        const DarkScheme dark;
        TForm1 form;
        form.show();
        // Every area, the result panel and the date picker once shown.
        child<QPushButton>(form, u"FlatButton3"_s)->click();
        child<QCheckBox>(form, u"FlatCheckBox1"_s)->click();
        for (const auto item : { &TForm1::YuSoftLabel2Click, &TForm1::YuSoftLabel3Click, &TForm1::YuSoftLabel4Click })
            (form.*item)();
        const QStringList foreign = foreignColours(&form);
        QVERIFY2(foreign.isEmpty(), qPrintable(foreign.mid(0, 20).join(u'\n')));
        QCOMPARE(child(form, u"Label1"_s)->palette().color(QPalette::WindowText), QColor(0x1A, 0x33, 0x4D));
        QCOMPARE(child(form, u"FlatEdit1"_s)->palette().color(QPalette::Base), QColor(Qt::white));
        QCOMPARE(child(form, u"FlatEdit1"_s)->palette().color(QPalette::Text), QColor(0x1A, 0x33, 0x4D));
    }

    void theDialogsAndTheHelpTakeTheProgramsPaletteToo()
    {
        TestFolder folder;
        const DarkScheme dark;
        TForm3 server(u"smtp.example.org"_s);
        server.setFtpProxyMode(false);
        QStringList foreign = foreignColours(&server);
        QVERIFY2(foreign.isEmpty(), qPrintable(foreign.mid(0, 20).join(u'\n')));
        TForm4 bases;
        bases.setEntries({ { u"Прикольные"_s, SyncExchange::Choice::Checked } });
        foreign = foreignColours(&bases);
        QVERIFY2(foreign.isEmpty(), qPrintable(foreign.mid(0, 20).join(u'\n')));
        QVERIFY(HelpWindow::showHelp(QStringLiteral(GRUMBEX_DATA_DIR "/Help/Grumbex.chm")));
        foreign = foreignColours(HelpWindow::current());
        QVERIFY2(foreign.isEmpty(), qPrintable(foreign.mid(0, 20).join(u'\n')));
    }

    void checkBoxesAndGaugesStayReadableUnderADarkScheme()
    {
        TestFolder folder;
        const DarkScheme scheme;
        TForm1 form;
        form.YuSoftLabel4Click();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        // A checked box: a light box with a dark tick in it.
        auto *box = child<QCheckBox>(form, u"FlatCheckBox2"_s);
        QVERIFY(box->isChecked());
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        const QImage boxPicture = box->grab(indicator).toImage();
        int light = 0;
        int dark = 0;
        for (int y = 0; y < boxPicture.height(); ++y) {
            for (int x = 0; x < boxPicture.width(); ++x) {
                const double l = lightness(boxPicture.pixel(x, y));
                light += l > 0.9 ? 1 : 0;
                dark += l < 0.35 ? 1 : 0;
            }
        }
        const int pixels = boxPicture.width() * boxPicture.height();
        QVERIFY2(light > pixels / 4, qPrintable(u"%1 light of %2"_s.arg(light).arg(pixels)));
        QVERIFY2(dark > pixels / 20, qPrintable(u"%1 dark of %2"_s.arg(dark).arg(pixels)));

        // A gauge half full: the bar in the frame colour, the rest white, a frame-coloured border.
        auto *gauge = child<QProgressBar>(form, u"FlatGauge2"_s);
        gauge->setRange(0, 100);
        gauge->setValue(50);
        const QImage gaugePicture = gauge->grab().toImage();
        const int middle = gaugePicture.height() / 2;
        QCOMPARE(QColor(gaugePicture.pixel(gaugePicture.width() / 4, middle)), QColor(0x33, 0x66, 0x99));
        QCOMPARE(QColor(gaugePicture.pixel(gaugePicture.width() * 3 / 4, middle)), QColor(Qt::white));
        QCOMPARE(QColor(gaugePicture.pixel(gaugePicture.width() - 1, middle)), QColor(0x33, 0x66, 0x99));
    }

    void welcomeTextShowsItsSixLinesWhole()
    {
        TestFolder folder;
        TForm2 dialog(nullptr, SettingsStore());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *memo = child<QPlainTextEdit>(dialog, u"Memo1"_s);
        const QTextDocument *text = memo->document();
        QCOMPARE(text->blockCount(), 6);
        for (QTextBlock line = text->begin(); line.isValid(); line = line.next())
            QVERIFY2(line.layout()->lineCount() == 1, qPrintable(line.text()));
        QCOMPARE(memo->verticalScrollBar()->maximum(), 0);
        QVERIFY(!memo->horizontalScrollBar()->isVisible());
        QTextCursor end(memo->document());
        end.movePosition(QTextCursor::End);
        QVERIFY(memo->cursorRect(end).bottom() < memo->viewport()->height());
    }

    void theWindowKeepsAtLeastItsDesignedSize()
    {
        TestFolder folder;
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.minimumSize(), TForm1::designedClientSize);
        form.resize(520, 330);
        QCOMPARE(form.size(), TForm1::designedClientSize);
    }

    void everyControlIsInSightAtTheSmallestSize_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("area");
        QTest::addColumn<bool>("withResult");
        // A desktop's font larger than the window's, which the window's captions must not take.
        QTest::addColumn<int>("desktopFontPixels");
        QTest::newRow("generator") << u"YuSoftLabel1"_s << u"ScrollBox1"_s << false << 0;
        QTest::newRow("generator with a result") << u"YuSoftLabel1"_s << u"ScrollBox1"_s << true << 0;
        QTest::newRow("generator, large desktop font") << u"YuSoftLabel1"_s << u"ScrollBox1"_s << true << 18;
        QTest::newRow("editor") << u"YuSoftLabel2"_s << u"Panel2"_s << false << 0;
        QTest::newRow("letter") << u"YuSoftLabel3"_s << u"Panel3"_s << false << 0;
        QTest::newRow("letter, large desktop font") << u"YuSoftLabel3"_s << u"Panel3"_s << false << 18;
        QTest::newRow("sync") << u"YuSoftLabel4"_s << u"Panel4"_s << false << 0;
    }

    void everyControlIsInSightAtTheSmallestSize()
    {
        QFETCH(QString, item);
        QFETCH(QString, area);
        QFETCH(bool, withResult);
        QFETCH(int, desktopFontPixels);
        TestFolder folder;
        const QFont desktopFont = QApplication::font();
        const auto restoreFont = qScopeGuard([desktopFont] { QApplication::setFont(desktopFont); });
        if (desktopFontPixels > 0) {
            QFont large(u"DejaVu Sans"_s);
            large.setPixelSize(desktopFontPixels);
            QApplication::setFont(large);
        }
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.resize(form.minimumSize());
        if (withResult) {
            child<QPushButton>(form, u"FlatButton3"_s)->click();
            child<QCheckBox>(form, u"FlatCheckBox1"_s)->click();
        }
        child<QAbstractButton>(form, item)->click();
        QWidget *shown = child(form, area);
        QCoreApplication::processEvents();

        // The generator shows its whole content without scroll bars.
        if (auto *scrolled = qobject_cast<QScrollArea *>(shown)) {
            QVERIFY(!scrolled->horizontalScrollBar()->isVisible());
            QVERIFY(!scrolled->verticalScrollBar()->isVisible());
        }
        // No control reaches out of the area, and no piece of the frame, which lies above the areas,
        // covers one (the editor's tool bar holds its buttons, which are looked at one by one).
        const QRect inSight = shown->geometry() & form.rect();
        QList<QRect> frame;
        for (const QString &piece : { u"wiaTile3"_s, u"Image7"_s, u"Image4"_s, u"Image3"_s })
            frame.append(child(form, piece)->geometry());
        QStringList outside;
        for (const QWidget *control : shown->findChildren<QWidget *>()) {
            if (!control->isVisibleTo(&form) || control->objectName().isEmpty()
                || control->objectName().startsWith(u"qt_"_s) || control->objectName().endsWith(u"Content"_s))
                continue;
            const QRect place(control->mapTo(&form, QPoint(0, 0)), control->size());
            if (!inSight.contains(place))
                outside.append(control->objectName());
            for (const QRect &piece : std::as_const(frame)) {
                if (!qobject_cast<const QToolBar *>(control) && piece.intersects(place))
                    outside.append(control->objectName() + u" under the frame"_s);
            }
        }
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join(u", "_s)));
        // Nor does the frame cover the side bar.
        for (const QString &label :
            { u"YuSoftLabel1"_s, u"YuSoftLabel2"_s, u"YuSoftLabel3"_s, u"YuSoftLabel4"_s, u"YuSoftLabel5"_s }) {
            const QRect caption = child(form, label)->geometry();
            QVERIFY2(!child(form, u"wiaTile3"_s)->geometry().intersects(caption), qPrintable(label));
        }
    }
};

QTEST_MAIN(WindowLookTest)
#include "WindowLookTest.moc"
