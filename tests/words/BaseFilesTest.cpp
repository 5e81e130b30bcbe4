/*
 * Runs the search for base files against real files on disk: which entries of "BD/" count as
 * bases, how the first line of a file names it, and what an examination records. A TestFolder
 * comes first in each test, since calls without a folder, such as BaseFiles::list(), look in it;
 * the files have to be there before they are listed. The paths that a listing gives are the common
 * currency: lookups by display name return them, LineFile reads and writes by them, and FilePath
 * turns them back into the bytes on disk.
 */
#include "words/BaseFiles.h"
#include "QtPrinters.h"
#include "TestFolder.h"
#include "platform/GrumbexError.h"
#include "words/BaseDirectory.h"
#include "words/FilePath.h"
#include "words/LineFile.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(BaseFiles, ListsTxtFilesInFileNameOrder)
{
    TestFolder folder;
    // Written out of order, so that a listing in order of creation would fail.
    folder.writeLines(u"BD/b.txt"_s, { u"Б"_s });
    folder.writeLines(u"BD/1.txt"_s, { u"Один"_s });
    folder.writeLines(u"BD/A.TXT"_s, { u"А"_s });
    folder.writeLines(u"BD/notes.lst"_s, { u"no base"_s });
    folder.writeLines(u"BD/c.txt.bak"_s, { u"no base"_s });
    // A folder is no base, even with the right ending.
    QDir().mkpath(folder.path(u"BD/folder.txt"_s));

    EXPECT_EQ(BaseFiles::list(),
        (QStringList { folder.path(u"BD/1.txt"_s), folder.path(u"BD/A.TXT"_s), folder.path(u"BD/b.txt"_s) }));
}

TEST(BaseFiles, NoFolderMeansNoBases)
{
    TestFolder folder;
    EXPECT_TRUE(BaseFiles::list().isEmpty());
    EXPECT_EQ(BaseFiles::findByDisplayName(u"Прикольные"_s), QString());
}

TEST(BaseFiles, FolderOfAnotherLetterCaseIsTheBaseFolder)
{
    TestFolder folder;
    folder.writeLines(u"bd/1.txt"_s, { u"Прикольные"_s });
    // The path keeps the spelling found on disk: on a file system that tells letter case apart,
    // "BD/1.txt" would lead nowhere.
    EXPECT_EQ(BaseFiles::list(), QStringList { folder.path(u"bd/1.txt"_s) });
}

TEST(BaseFiles, FindsTheFirstFileWhoseDisplayNameIsExactlyTheName)
{
    TestFolder folder;
    folder.writeLines(u"BD/1.txt"_s, { u"Прикольные"_s, u"11хрюк"_s });
    // The first line is the name whatever it looks like: "11" is not cut off as the code of a word
    // line would be.
    folder.writeLines(u"BD/2.txt"_s, { u"11Ругань"_s, u"12жопа"_s });
    folder.writeLines(u"BD/3.txt"_s, { u"Прикольные"_s });
    folder.writeBytes(u"BD/4.txt"_s, QByteArray());

    EXPECT_EQ(BaseFiles::findByDisplayName(u"Прикольные"_s), folder.path(u"BD/1.txt"_s));
    EXPECT_EQ(BaseFiles::findByDisplayName(u"прикольные"_s), QString());
    EXPECT_EQ(BaseFiles::findByDisplayName(u"11Ругань"_s), folder.path(u"BD/2.txt"_s));
    EXPECT_EQ(BaseFiles::findByDisplayName(u""_s), QString()) << "a file without any line has no name";

    // Built after the files are written. It has to agree with findByDisplayName(), the first of
    // two equal names included: "1.txt" wins over "3.txt".
    const BaseFiles::Index index;
    EXPECT_EQ(index.fileOf(u"Прикольные"_s), folder.path(u"BD/1.txt"_s));
    EXPECT_EQ(index.fileOf(u"11Ругань"_s), folder.path(u"BD/2.txt"_s));
    EXPECT_EQ(index.fileOf(u"прикольные"_s), QString());
}

TEST(BaseFiles, EmptyFirstLineIsAnEmptyDisplayName)
{
    TestFolder folder;
    // The file starts with a line end, so it does have a first line, with nothing in it. That sets
    // it apart from a file of no bytes, which has no name to be found by.
    folder.writeBytes(u"BD/1.txt"_s, "\r\n11word\r\n");
    // QString takes a null and an empty string as equal, so only the lookup below proves that the
    // name exists.
    EXPECT_EQ(BaseFiles::displayName(folder.path(u"BD/1.txt"_s)), u""_s);
    EXPECT_EQ(BaseFiles::findByDisplayName(u""_s), folder.path(u"BD/1.txt"_s));
}

// "Ругань.txt" as Windows writes it: its name in the Cyrillic code page, which is not valid UTF-8.
const QByteArray windowsName("\xd0\xf3\xe3\xe0\xed\xfc.txt");

TEST(BaseFiles, EntriesThatAreNoRegularFilesAreSkippedUnopened)
{
    TestFolder folder;
    folder.writeLines(u"BD/1.txt"_s, { u"Прикольные"_s });
    QDir().mkpath(folder.path(u"BD/folder.txt"_s));
    // A FIFO that nobody writes: opening it to read would wait for ever.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.path(u"BD/fifo.txt"_s)).constData(), 0644), 0);
    // The target is never created, so the link leads to nothing.
    ASSERT_TRUE(QFile::link(folder.path(u"BD/gone.txt"_s), folder.path(u"BD/dangling.txt"_s)));
    ASSERT_TRUE(QFile::link(folder.path(u"BD/1.txt"_s), folder.path(u"BD/link.txt"_s)));

    // A link to a regular file is a base under its own path. Both entries share one display name,
    // and the lookup below must give the first.
    const QStringList bases { folder.path(u"BD/1.txt"_s), folder.path(u"BD/link.txt"_s) };
    EXPECT_EQ(BaseFiles::list(), bases);
    BaseDirectory directory(std::chrono::nanoseconds(0));
    // Has to get past the FIFO too: if it opened it to read a name, the test would hang here
    // instead of failing.
    directory.refresh();
    EXPECT_EQ(directory.fileOf(u"Прикольные"_s), bases.first());

    // Even named directly, a FIFO is refused at once rather than waited on.
    for (const QString &name : { u"BD/fifo.txt"_s, u"BD/folder.txt"_s, u"BD/dangling.txt"_s }) {
        EXPECT_THROW(LineFile::readBytes(folder.path(name)), GrumbexError) << name.toStdString();
        EXPECT_THROW(LineFile::loadFirstLine(folder.path(name)), GrumbexError) << name.toStdString();
    }
}

// Each base file examined as it is listed: by its status, as FilePath::stamp() takes it (a link's
// of the file it leads to), or as a reader opens it, which a file that turns out no regular file
// fails.
TEST(BaseFiles, EachFileIsExaminedAsItIsListed)
{
    TestFolder folder;
    folder.writeLines(u"BD/1.txt"_s, { u"Прикольные"_s, u"11кот"_s });
    folder.writeLines(u"BD/2.txt"_s, { u"Вторая"_s });
    ASSERT_TRUE(QFile::link(folder.path(u"BD/1.txt"_s), folder.path(u"BD/link.txt"_s)));

    for (const BaseFiles::Examination examination :
        { BaseFiles::Examination::Status, BaseFiles::Examination::Opening }) {
        const QList<BaseFiles::ListedFile> files = BaseFiles::listExamined(folder.path(), examination);
        QStringList paths;
        for (const BaseFiles::ListedFile &file : files) {
            paths.append(file.path);
            // Compared for the link as well, so both ways of examining must follow it.
            EXPECT_EQ(file.stamp, FilePath::stamp(file.path)) << file.path.toStdString();
            EXPECT_TRUE(file.stamp.isValid());
        }
        EXPECT_EQ(paths, BaseFiles::list(folder.path()));
    }
    // Listed without an examination: the same files, none stamped.
    const QList<BaseFiles::ListedFile> unexamined
        = BaseFiles::listExamined(folder.path(), BaseFiles::Examination::None);
    // Checked first, because the loop below would pass on an empty list.
    ASSERT_EQ(unexamined.size(), 3);
    for (const BaseFiles::ListedFile &file : unexamined)
        EXPECT_FALSE(file.stamp.isValid()) << file.path.toStdString();
    // Entry 2 is "link.txt", after "1.txt" and "2.txt". Its size must be that of the file it leads
    // to; a link's own size is the length of its target path.
    EXPECT_EQ(BaseFiles::listExamined(folder.path(), BaseFiles::Examination::Opening).value(2).stamp.size(),
        folder.readBytes(u"BD/1.txt"_s).size());
}

TEST(BaseFiles, NameThatIsNotUtf8IsListedAndItsFileReadAndWritten)
{
    TestFolder folder;
    folder.writeLines(u"BD/1.txt"_s, { u"Прикольные"_s });
    // Written by its bytes, because encoding a QString as UTF-8 could not produce this name.
    folder.writeNativeBytes("BD/" + windowsName, LineFile::join({ u"Ругань"_s, u"11хрюк"_s }));

    const QStringList files = BaseFiles::list();
    ASSERT_EQ(files.size(), 2);
    const QString path = files.at(1);
    // The path must carry the undecodable bytes in a form that toNative() can turn back exactly,
    // or the file could be listed but not opened.
    EXPECT_EQ(FilePath::toNative(path), QFile::encodeName(folder.path(u"BD/"_s)) + windowsName);
    EXPECT_EQ(BaseFiles::findByDisplayName(u"Ругань"_s), path);
    EXPECT_EQ(LineFile::load(path), (QStringList { u"Ругань"_s, u"11хрюк"_s }));

    BaseDirectory directory(std::chrono::nanoseconds(0));
    directory.refresh();
    EXPECT_EQ(directory.fileOf(u"Ругань"_s), path);
    EXPECT_TRUE(directory.stampOf(path).isValid());

    // Written back under the very same name, not under a look-alike.
    LineFile::save(path, { u"Ругань"_s, u"11хрюк"_s, u"12жопа"_s });
    EXPECT_EQ(BaseFiles::list(), files);
    EXPECT_EQ(folder.readNativeBytes("BD/" + windowsName), LineFile::join({ u"Ругань"_s, u"11хрюк"_s, u"12жопа"_s }));
    // Qt's own listing passes over the name it cannot decode, so a copy saved under a substitute
    // name, hidden or not, would show up beside "1.txt".
    EXPECT_EQ(QDir(folder.path(u"BD"_s)).entryList(QDir::Files | QDir::Hidden), QStringList { u"1.txt"_s });
}

} // namespace
