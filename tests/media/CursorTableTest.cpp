/*
 * Checks a table that ties numbers to cursor files and shows them on widgets or as the
 * application's override cursor. A number is registered with a file, applyCursor gives a widget
 * that number's current picture, and while the number is in use the table steps its animation and
 * emits stepped with the number. A number without a file shows the arrow. The tests read the
 * cursors back from the widgets, and the animations run in real time in the event loop.
 */
#include "platform/gui/CursorTable.h"
#include "MediaFiles.h"
#include "platform/media/AniReader.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

QString dataPath(const QString &name)
{
    return QStringLiteral(GRUMBEX_DATA_DIR) + u'/' + name;
}

// Brings both sides of a comparison to one format, as QImage equality also looks at the format.
QImage pictureOf(const QCursor &cursor)
{
    return cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The pictures of a cursor file as the table shows them.
QList<QImage> framesOf(const QString &file)
{
    QList<QImage> frames;
    // Sends the frame through QPixmap and QCursor, so that it undergoes the same conversions as a
    // picture read back from a widget.
    for (const CursorFrame &frame : AniReader::readFile(dataPath(file)).frames)
        frames.append(pictureOf(QCursor(QPixmap::fromImage(frame.image))));
    return frames;
}

} // namespace

class CursorTableTest : public QObject
{
    Q_OBJECT

private slots:
    void registersCursorFiles_data();
    void registersCursorFiles();
    void unregisteredNumbersShowTheArrow();
    void aFailedRegistrationUnregistersTheNumber();
    void aWidgetsCursorFollowsTheSequence();
    void everyWidgetUsingACursorShowsTheSamePicture();
    void destroyedWidgetsAreDropped();
    void theTimerRunsOnlyWhileTheCursorIsUsed();
    void overrideCursorDuringAPress();
    void cursorsAreMadeAtTheDefaultSize();
};

void CursorTableTest::registersCursorFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("registered");
    QTest::addColumn<QPoint>("hotspot");
    QTest::newRow("DOG.ani") << dataPath(u"DOG.ani"_s) << true << QPoint(15, 15);
    QTest::newRow("Hand.ani") << dataPath(u"Hand.ani"_s) << true << QPoint(12, 2);
    QTest::newRow("Cursor.ani") << dataPath(u"Cursor.ani"_s) << true << QPoint(1, 1);
    QTest::newRow("missing") << dataPath(u"Missing.ani"_s) << false << QPoint();
    QTest::newRow("a clip") << dataPath(u"E-mail.avi"_s) << false << QPoint();
    QTest::newRow("a folder") << QStringLiteral(GRUMBEX_DATA_DIR) << false << QPoint();
}

void CursorTableTest::registersCursorFiles()
{
    QFETCH(QString, path);
    QFETCH(bool, registered);
    QFETCH(QPoint, hotspot);
    CursorTable table;
    QCOMPARE(table.registerAnimatedCursor(1, path), registered);
    QCOMPARE(table.isRegistered(1), registered);
    QVERIFY(!table.isRegistered(2));
    QWidget widget;
    table.applyCursor(&widget, 1);
    if (registered) {
        QCOMPARE(widget.cursor().shape(), Qt::BitmapCursor);
        QCOMPARE(widget.cursor().hotSpot(), hotspot);
        QCOMPARE(widget.cursor().pixmap().size(), QSize(32, 32));
    } else {
        QCOMPARE(widget.cursor().shape(), Qt::ArrowCursor);
    }
}

void CursorTableTest::unregisteredNumbersShowTheArrow()
{
    CursorTable table;
    QVERIFY(table.registerAnimatedCursor(1, dataPath(u"DOG.ani"_s)));
    QWidget widget;
    // Starts from another shape, so that the arrow must come from applyCursor and not from the
    // widget's default.
    widget.setCursor(Qt::IBeamCursor);
    table.applyCursor(&widget, 7);
    QCOMPARE(widget.cursor().shape(), Qt::ArrowCursor);
    // From an animated cursor back to an unregistered number.
    table.applyCursor(&widget, 1);
    QCOMPARE(widget.cursor().shape(), Qt::BitmapCursor);
    table.applyCursor(&widget, 0);
    QCOMPARE(widget.cursor().shape(), Qt::ArrowCursor);
    QVERIFY(!table.isAnimating(1));
}

void CursorTableTest::aFailedRegistrationUnregistersTheNumber()
{
    CursorTable table;
    QVERIFY(table.registerAnimatedCursor(1, dataPath(u"DOG.ani"_s)));
    QWidget widget;
    table.applyCursor(&widget, 1);
    // A failed attempt does not fall back to the old file: the number is free afterwards, and
    // widgets using it change to the arrow at once.
    QVERIFY(!table.registerAnimatedCursor(1, dataPath(u"Missing.ani"_s)));
    QVERIFY(!table.isRegistered(1));
    QCOMPARE(widget.cursor().shape(), Qt::ArrowCursor);
    // Registered again, the widget that kept the number shows it once more.
    QVERIFY(table.registerAnimatedCursor(1, dataPath(u"Hand.ani"_s)));
    QCOMPARE(widget.cursor().hotSpot(), QPoint(12, 2));
    QVERIFY(table.isAnimating(1));
}

void CursorTableTest::aWidgetsCursorFollowsTheSequence()
{
    // Hand.ani shows its four frames in the order 0 1 2 3 1 0 1 2 3, the first step for 2/3 s.
    const QList<QImage> frames = framesOf(u"Hand.ani"_s);
    QCOMPARE(frames.size(), 4);
    CursorTable table;
    QVERIFY(table.registerAnimatedCursor(2, dataPath(u"Hand.ani"_s)));
    QWidget widget;
    table.applyCursor(&widget, 2);
    QCOMPARE(pictureOf(widget.cursor()), frames[0]);

    QList<int> shown;
    // The lambda looks at the widget, so the table must have set the new picture before it emits
    // stepped. A picture that matches none of the frames is recorded as -1 and fails the
    // comparison of the order.
    connect(&table, &CursorTable::stepped, this, [&](int number) {
        QCOMPARE(number, 2);
        shown.append(int(frames.indexOf(pictureOf(widget.cursor()))));
    });
    QTRY_VERIFY_WITH_TIMEOUT(shown.size() >= 10, 10000);
    // Step 0 is shown by applyCursor, so the record begins with the second step: 1 2 3 1 0 1 2 3,
    // then 0 1 from the next round.
    QCOMPARE(shown.first(10), (QList<int> { 1, 2, 3, 1, 0, 1, 2, 3, 0, 1 }));
}

void CursorTableTest::everyWidgetUsingACursorShowsTheSamePicture()
{
    CursorTable table;
    QVERIFY(table.registerAnimatedCursor(1, dataPath(u"DOG.ani"_s)));
    QVERIFY(table.registerAnimatedCursor(3, dataPath(u"Cursor.ani"_s)));
    QWidget first;
    QWidget second;
    QWidget other;
    table.applyCursor(&first, 1);
    table.applyCursor(&second, 1);
    table.applyCursor(&other, 3);
    QSignalSpy steps(&table, &CursorTable::stepped);
    const QImage start = pictureOf(first.cursor());
    // Two cursors are animated, so the wait is for a step of number 1 and not for just any signal.
    QTRY_VERIFY(steps.contains(QVariantList { 1 }));
    QVERIFY(pictureOf(first.cursor()) != start);
    QCOMPARE(pictureOf(second.cursor()), pictureOf(first.cursor()));
    QCOMPARE(pictureOf(table.cursor(1)), pictureOf(first.cursor()));
    // The steps of number 1 must leave the widget with number 3 alone.
    QCOMPARE(other.cursor().hotSpot(), QPoint(1, 1));
}

void CursorTableTest::destroyedWidgetsAreDropped()
{
    CursorTable table;
    QVERIFY(table.registerAnimatedCursor(1, dataPath(u"DOG.ani"_s)));
    // Held by pointer, so that the widget can be destroyed while the table is still alive. The
    // table must notice at once, as isAnimating is asked before the event loop runs again.
    auto gone = std::make_unique<QWidget>();
    QWidget stays;
    table.applyCursor(gone.get(), 1);
    QVERIFY(table.isAnimating(1));
    gone.reset();
    QVERIFY(!table.isAnimating(1));

    // The animation goes on for the widgets that remain, without touching the destroyed one.
    table.applyCursor(&stays, 1);
    QSignalSpy steps(&table, &CursorTable::stepped);
    QVERIFY(steps.wait());
    QCOMPARE(pictureOf(stays.cursor()), pictureOf(table.cursor(1)));
}

void CursorTableTest::theTimerRunsOnlyWhileTheCursorIsUsed()
{
    CursorTable table;
    QVERIFY(table.registerAnimatedCursor(1, dataPath(u"DOG.ani"_s)));
    QVERIFY(table.registerAnimatedCursor(2, dataPath(u"Hand.ani"_s)));
    QVERIFY(!table.isAnimating(1));
    QWidget widget;
    table.applyCursor(&widget, 1);
    QVERIFY(table.isAnimating(1));
    QVERIFY(!table.isAnimating(2));
    // A widget has one number at a time, so taking 2 ends its use of 1 and that animation stops.
    table.applyCursor(&widget, 2);
    QVERIFY(!table.isAnimating(1));
    QVERIFY(table.isAnimating(2));
    // A plain cursor file has one picture and nothing to animate.
    QTemporaryDir dir;
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(qRgb(10, 20, 30));
    const QString plain = dir.filePath(u"plain.cur"_s);
    QFile file(plain);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(MediaFiles::cursorFile(image, { 5, 6 }));
    // Closed first, so that the buffered bytes are written out when the table reads the file.
    file.close();
    QVERIFY(table.registerAnimatedCursor(4, plain));
    table.applyCursor(&widget, 4);
    QVERIFY(!table.isAnimating(4));
    QCOMPARE(widget.cursor().hotSpot(), QPoint(5, 6));
}

void CursorTableTest::overrideCursorDuringAPress()
{
    CursorTable table;
    QVERIFY(table.registerAnimatedCursor(1, dataPath(u"DOG.ani"_s)));
    // The override cursor belongs to the whole application, so one left over from another test
    // would spoil the checks below.
    QVERIFY(!QGuiApplication::overrideCursor());
    table.setOverrideCursor(1);
    QVERIFY(QGuiApplication::overrideCursor());
    QCOMPARE(QGuiApplication::overrideCursor()->hotSpot(), QPoint(15, 15));
    // An override counts as use, even though no widget has the number.
    QVERIFY(table.isAnimating(1));
    // Kept as an image, because the override cursor itself changes with the next step.
    const QImage start = pictureOf(*QGuiApplication::overrideCursor());
    QSignalSpy steps(&table, &CursorTable::stepped);
    QVERIFY(steps.wait());
    QVERIFY(pictureOf(*QGuiApplication::overrideCursor()) != start);
    QCOMPARE(pictureOf(*QGuiApplication::overrideCursor()), pictureOf(table.cursor(1)));

    table.restoreOverrideCursor();
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(!table.isAnimating(1));
    // Nothing to restore is no error, and an unregistered number overrides with the arrow.
    table.restoreOverrideCursor();
    table.setOverrideCursor(9);
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::ArrowCursor);
    table.restoreOverrideCursor();
    QVERIFY(!QGuiApplication::overrideCursor());
}

void CursorTableTest::cursorsAreMadeAtTheDefaultSize()
{
    QTemporaryDir dir;
    // The hotspot is scaled with the picture to 32 x 32: from 16 the factor is 2, so (4, 8)
    // becomes (8, 16); from 48 it is 2/3, so (12, 24) also becomes (8, 16); a picture of 32 keeps
    // its hotspot.
    const struct
    {
        int side;
        QPoint hotspot;
        QPoint scaled;
    } cases[] = { { 16, { 4, 8 }, { 8, 16 } }, { 48, { 12, 24 }, { 8, 16 } }, { 32, { 3, 4 }, { 3, 4 } } };
    for (const auto &c : cases) {
        QImage image(c.side, c.side, QImage::Format_ARGB32);
        image.fill(qRgb(200, 100, 0));
        const QString path = dir.filePath(u"%1.cur"_s.arg(c.side));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(MediaFiles::cursorFile(image, c.hotspot));
        file.close();
        CursorTable table;
        QVERIFY(table.registerAnimatedCursor(1, path));
        QCOMPARE(table.cursor(1).pixmap().size(), QSize(32, 32));
        QCOMPARE(table.cursor(1).hotSpot(), c.scaled);
    }
}

// Makes the application object that the cursors, widgets and timers need, then runs the test slots
// of the class.
QTEST_MAIN(CursorTableTest)
#include "CursorTableTest.moc"
