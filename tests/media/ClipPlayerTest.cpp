/*
 * Drives a ClipPlayer widget through opening, playing and stopping, and compares what it paints
 * with the frames that AviReader gives for the same file. Opening shows frame 0; setActive starts
 * a timer that goes round through at most the first four frames, and frameChanged carries the new
 * index. The tests wait for these steps in the event loop, so they run in real time. Clips of
 * other lengths are written into a temporary folder by writeClip.
 */
#include "platform/gui/ClipPlayer.h"
#include "MediaFiles.h"
#include "platform/media/AviReader.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString mailClip = QStringLiteral(GRUMBEX_DATA_DIR "/E-mail.avi");

// Paints the widget into an image without showing it on screen. The conversion is needed because
// images of different formats compare as unequal.
QImage shown(ClipPlayer &player)
{
    return player.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

bool isUniform(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != image.pixel(0, 0))
                return false;
        }
    }
    return true;
}

// A clip of solid 64 x 64 frames, one per colour index, written into the folder.
QString writeClip(const QTemporaryDir &dir, int frames)
{
    // Frame i is filled with colour i % 3, so frame 3 is red again like frame 0. A width of 64 is
    // a multiple of 4 and needs no row padding. The file is closed when the function returns,
    // before the caller opens the path.
    MediaFiles::AviLayout layout;
    layout.width = 64;
    layout.height = 64;
    layout.palette = { qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255) };
    for (int i = 0; i < frames; ++i)
        layout.frames.append({ "00db", QByteArray(64 * 64, char(i % 3)) });
    const QString path = dir.filePath(u"clip%1.avi"_s.arg(frames));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(MediaFiles::aviFile(layout));
    return path;
}

} // namespace

class ClipPlayerTest : public QObject
{
    Q_OBJECT

private slots:
    void showsTheFirstFrameOfTheClip();
    void playsFramesOneToFourOverAndOver();
    void stopsAtTheFirstFrame();
    void shortClipsPlayTheFramesTheyHave_data();
    void shortClipsPlayTheFramesTheyHave();
    void aFileThatDoesNotLoadShowsNothing_data();
    void aFileThatDoesNotLoadShowsNothing();
    void anActivePlayerStartsWithItsClip();
};

void ClipPlayerTest::showsTheFirstFrameOfTheClip()
{
    const AviClip clip = AviReader::readFile(mailClip);
    QVERIFY(clip.isValid());
    ClipPlayer player;
    QCOMPARE(player.size(), QSize(64, 64));
    QCOMPARE(player.currentFrame(), -1);
    QVERIFY(player.open(mailClip));
    QCOMPARE(player.frameCount(), 10);
    QCOMPARE(player.currentFrame(), 0);
    QVERIFY(!player.isActive());
    QCOMPARE(shown(player), clip.frames[0]);
}

void ClipPlayerTest::playsFramesOneToFourOverAndOver()
{
    const AviClip clip = AviReader::readFile(mailClip);
    ClipPlayer player;
    QVERIFY(player.open(mailClip));
    QSignalSpy frames(&player, &ClipPlayer::frameChanged);
    QList<QImage> pictures;
    // The picture is taken while the signal is being handled, because the widget has moved on by
    // the time the nine steps are compared. The signal must therefore come after the new frame is
    // in place.
    connect(&player, &ClipPlayer::frameChanged, this, [&] { pictures.append(shown(player)); });
    player.setActive(true);
    QVERIFY(player.isActive());
    QTRY_VERIFY(frames.size() >= 9);
    QList<int> order;
    for (int i = 0; i < 9; ++i)
        order.append(frames[i][0].toInt());
    // Frame 0 is already shown when playing starts, so the first signal carries 1.
    QCOMPARE(order, (QList<int> { 1, 2, 3, 0, 1, 2, 3, 0, 1 }));
    for (int i = 0; i < 9; ++i)
        QCOMPARE(pictures[i], clip.frames[order[i]]);
}

void ClipPlayerTest::stopsAtTheFirstFrame()
{
    const AviClip clip = AviReader::readFile(mailClip);
    ClipPlayer player;
    QVERIFY(player.open(mailClip));
    player.setActive(true);
    QSignalSpy frames(&player, &ClipPlayer::frameChanged);
    QTRY_COMPARE(player.currentFrame(), 2);
    player.setActive(false);
    QVERIFY(!player.isActive());
    QCOMPARE(player.currentFrame(), 0);
    QCOMPARE(shown(player), clip.frames[0]);
    // The timer is found by its object name, so renaming it in the player breaks this test.
    auto *timer = player.findChild<QTimer *>(u"frameTimer"_s);
    QVERIFY(timer);
    QVERIFY(!timer->isActive());
    // Started again, it plays from the first frame.
    player.setActive(true);
    QVERIFY(timer->isActive());
    // Drops the signals of the first run, so that entry 0 below is the first step after the
    // restart.
    frames.clear();
    QVERIFY(frames.wait());
    QCOMPARE(frames[0][0].toInt(), 1);
}

void ClipPlayerTest::shortClipsPlayTheFramesTheyHave_data()
{
    // Step n, counted from 1, shows frame n % min(frames, 4): three frames give 1, 2, 0, 1 and six
    // frames give 1, 2, 3, 0.
    QTest::addColumn<int>("frames");
    QTest::addColumn<QList<int>>("order");
    QTest::newRow("two frames") << 2 << QList<int> { 1, 0, 1, 0 };
    QTest::newRow("three frames") << 3 << QList<int> { 1, 2, 0, 1 };
    QTest::newRow("six frames") << 6 << QList<int> { 1, 2, 3, 0 };
}

void ClipPlayerTest::shortClipsPlayTheFramesTheyHave()
{
    QFETCH(int, frames);
    QFETCH(QList<int>, order);
    QTemporaryDir dir;
    ClipPlayer player;
    QVERIFY(player.open(writeClip(dir, frames)));
    QSignalSpy changes(&player, &ClipPlayer::frameChanged);
    player.setActive(true);
    QTRY_VERIFY(changes.size() >= order.size());
    for (qsizetype i = 0; i < order.size(); ++i)
        QCOMPARE(changes[i][0].toInt(), order[i]);
}

void ClipPlayerTest::aFileThatDoesNotLoadShowsNothing_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("missing") << QStringLiteral(GRUMBEX_DATA_DIR "/Missing.avi");
    QTest::newRow("a cursor") << QStringLiteral(GRUMBEX_DATA_DIR "/DOG.ani");
    QTest::newRow("a folder") << QStringLiteral(GRUMBEX_DATA_DIR);
}

void ClipPlayerTest::aFileThatDoesNotLoadShowsNothing()
{
    QFETCH(QString, path);
    ClipPlayer player;
    const QImage empty = shown(player);
    QVERIFY(isUniform(empty));
    // A clip first, then the bad file in its place.
    QVERIFY(player.open(mailClip));
    // Playing while the bad file is opened makes the failed open responsible for stopping the
    // timer.
    player.setActive(true);
    QVERIFY(!player.open(path));
    QVERIFY(!player.errorString().isEmpty());
    QCOMPARE(player.currentFrame(), -1);
    QCOMPARE(player.frameCount(), 0);
    QCOMPARE(shown(player), empty);
    auto *timer = player.findChild<QTimer *>(u"frameTimer"_s);
    QVERIFY(timer);
    QVERIFY(!timer->isActive());

    // A single-frame clip has nothing to play either.
    QTemporaryDir dir;
    QVERIFY(player.open(writeClip(dir, 1)));
    QCOMPARE(player.currentFrame(), 0);
    QVERIFY(!timer->isActive());
}

void ClipPlayerTest::anActivePlayerStartsWithItsClip()
{
    ClipPlayer player;
    // Being active is remembered without a clip, and the later open then starts the playing by
    // itself.
    player.setActive(true);
    QVERIFY(player.isActive());
    QCOMPARE(player.currentFrame(), -1);
    QSignalSpy frames(&player, &ClipPlayer::frameChanged);
    QVERIFY(player.open(mailClip));
    QCOMPARE(player.currentFrame(), 0);
    QTRY_COMPARE(player.currentFrame(), 1);
}

QTEST_MAIN(ClipPlayerTest)
#include "ClipPlayerTest.moc"
