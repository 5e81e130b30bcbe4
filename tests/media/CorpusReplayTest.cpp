/*
 * Runs the cursor, clip and help readers over folders of stored input files and checks rules that
 * hold for whatever comes out, not exact contents. A file may load or fail: a failure must give a
 * reason, and a loaded result must have indices, sizes and positions that fit together. Cursors
 * and clips are read from memory, while help files are opened by path.
 */
#include "QtPrinters.h"
#include "platform/media/AniReader.h"
#include "platform/media/AviReader.h"
#include "platform/media/ChmFile.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Sorted, because the directory iterator promises no order. A missing folder gives an empty list,
// which the tests turn into a failure instead of passing with nothing read.
QStringList corpusFiles(const QString &kind)
{
    QStringList files;
    QDirIterator it(QStringLiteral(GRUMBEX_MEDIA_CORPUS) + u'/' + kind, QDir::Files);
    while (it.hasNext())
        files.append(it.next());
    files.sort();
    return files;
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The files the fuzzers found interesting, and the ones that crashed a reader once, read by the
// readers as the program builds them. Each gives a loaded result that holds together or a reason
// for failing.
TEST(CorpusReplay, AnimatedCursors)
{
    const QStringList files = corpusFiles(u"ani"_s);
    ASSERT_FALSE(files.isEmpty());
    for (const QString &path : files) {
        const AniCursor cursor = AniReader::read(bytesOf(path));
        const std::string what = path.toStdString();
        if (!cursor.isValid()) {
            EXPECT_FALSE(cursor.errorString.isEmpty()) << what;
            continue;
        }
        for (const CursorFrame &frame : cursor.frames) {
            EXPECT_FALSE(frame.image.isNull()) << what;
            // For a 32 x 32 image the hotspot must lie within 0 to 31 both ways.
            EXPECT_TRUE(frame.image.rect().contains(frame.hotspot)) << what;
        }
        // Steps refer to frames by index, so one out of range would reach past the list when the
        // cursor is played.
        for (const AniCursor::Step &step : cursor.steps)
            EXPECT_TRUE(step.frame >= 0 && step.frame < cursor.frames.size()) << what;
    }
}

TEST(CorpusReplay, Clips)
{
    const QStringList files = corpusFiles(u"avi"_s);
    ASSERT_FALSE(files.isEmpty());
    for (const QString &path : files) {
        const AviClip clip = AviReader::read(bytesOf(path));
        const std::string what = path.toStdString();
        if (!clip.isValid()) {
            EXPECT_FALSE(clip.errorString.isEmpty()) << what;
            continue;
        }
        EXPECT_GT(clip.frameIntervalMs, 0) << what;
        for (const QImage &frame : clip.frames)
            EXPECT_EQ(frame.size(), clip.size) << what;
    }
}

// Help files go through a file, as the help window reads them.
TEST(CorpusReplay, HelpFiles)
{
    const QStringList files = corpusFiles(u"chm"_s);
    ASSERT_FALSE(files.isEmpty());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const QString &path : files) {
        const std::string what = path.toStdString();
        const QString copy = dir.filePath(u"help.chm"_s);
        // QFile::copy does not overwrite, so the copy of the previous file has to go first.
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(path, copy)) << what;
        ChmFile chm;
        if (!chm.open(copy)) {
            EXPECT_FALSE(chm.errorString().isEmpty()) << what;
            continue;
        }
        for (const QString &object : { u"/Index.htm"_s, u"/#SYSTEM"_s, u"/img/letter.png"_s, u"/missing.htm"_s }) {
            if (!chm.exists(object))
                continue;
            const std::optional<QByteArray> bytes = chm.read(object);
            // An object can be listed and still fail to read when its data is damaged; that is
            // accepted as long as a reason is given.
            if (bytes) {
                EXPECT_LE(bytes->size(), ChmFile::maxObjectSize) << what;
            } else {
                EXPECT_FALSE(chm.errorString().isEmpty()) << what;
            }
        }
    }
}
