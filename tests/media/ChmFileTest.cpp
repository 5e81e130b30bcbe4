/*
 * Checks reading single objects out of a compiled help file by path. A ChmFile has to be opened
 * first; after that exists tells whether a path names an object, read returns its bytes or
 * nothing, and errorString holds the reason for a failure. The tests also pin down the closed
 * state that follows a failed open or a close: exists then answers false.
 */
#include "platform/media/ChmFile.h"
#include "QtPrinters.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString helpFile = QStringLiteral(GRUMBEX_DATA_DIR "/Help/Grumbex.chm");

} // namespace

TEST(ChmFile, ReadsPagesAndPicturesOfTheHelp)
{
    ChmFile chm;
    ASSERT_TRUE(chm.open(helpFile)) << chm.errorString().toStdString();
    EXPECT_TRUE(chm.isOpen());
    EXPECT_EQ(chm.fileName(), helpFile);

    const std::optional<QByteArray> index = chm.read(u"/Index.htm"_s);
    ASSERT_TRUE(index);
    EXPECT_TRUE(index->contains("charset=windows-1251"));
    EXPECT_TRUE(index->contains("href=\"generator.htm\""));
    // One path has a leading slash and the other has none; both must lead to the object.
    const struct
    {
        QString path;
        QSize size;
    } pictures[] = { { u"/img/letter.png"_s, { 128, 128 } }, { u"img/dog.png"_s, { 96, 96 } } };
    for (const auto &picture : pictures) {
        const std::optional<QByteArray> bytes = chm.read(picture.path);
        ASSERT_TRUE(bytes) << picture.path.toStdString();
        EXPECT_EQ(QImage::fromData(*bytes).size(), picture.size) << picture.path.toStdString();
    }
}

TEST(ChmFile, TellsWhichObjectsExist)
{
    ChmFile chm;
    ASSERT_TRUE(chm.open(helpFile));
    // A path may lack the leading slash or differ in case, but a folder is no object, with or
    // without its closing slash. The last path has a null character inside, which the _s literal
    // keeps as part of the string.
    const struct
    {
        QString path;
        bool exists;
    } cases[] = {
        { u"/Index.htm"_s, true },
        { u"Index.htm"_s, true },
        { u"/img/dog.png"_s, true },
        { u"/sync.htm"_s, true },
        { u"/Missing.htm"_s, false },
        { u"/img/nothing.png"_s, false },
        { u"/INDEX.HTM"_s, true },
        { u"/Index.htm/x"_s, false },
        { u"/img"_s, false },
        { u"/img/"_s, false },
        { QString(), false },
        { QString(600, u'a'), false },
        { u"/Ind\u0000ex.htm"_s, false },
    };
    for (const auto &c : cases)
        EXPECT_EQ(chm.exists(c.path), c.exists) << c.path.toStdString();

    EXPECT_FALSE(chm.read(u"/Missing.htm"_s));
    EXPECT_TRUE(chm.errorString().contains(u"/Missing.htm"_s)) << chm.errorString().toStdString();
}

TEST(ChmFile, RefusesFilesThatAreNoHelpFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString text = dir.filePath(u"text.chm"_s);
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The four letters at the start are the signature of a help file, so the refusal has to come
    // from what is missing behind them.
    file.write("ITSF, but nothing after it");
    file.close();

    const QString cases[] = {
        dir.filePath(u"missing.chm"_s),
        QStringLiteral(GRUMBEX_DATA_DIR "/E-mail.avi"),
        dir.path(),
        text,
    };
    for (const QString &path : cases) {
        ChmFile chm;
        EXPECT_FALSE(chm.open(path)) << path.toStdString();
        EXPECT_FALSE(chm.isOpen());
        EXPECT_FALSE(chm.errorString().isEmpty());
        EXPECT_FALSE(chm.exists(u"/Index.htm"_s));
        EXPECT_FALSE(chm.read(u"/Index.htm"_s));
    }
}

TEST(ChmFile, OpeningAnotherFileClosesTheFirst)
{
    ChmFile chm;
    ASSERT_TRUE(chm.open(helpFile));
    // The failed open must not leave the help file open behind it, so the same object answers as
    // closed until the next successful open.
    EXPECT_FALSE(chm.open(QStringLiteral(GRUMBEX_DATA_DIR "/E-mail.avi")));
    EXPECT_FALSE(chm.isOpen());
    EXPECT_FALSE(chm.exists(u"/Index.htm"_s));
    ASSERT_TRUE(chm.open(helpFile));
    EXPECT_TRUE(chm.exists(u"/Index.htm"_s));
    chm.close();
    EXPECT_FALSE(chm.exists(u"/Index.htm"_s));
}
