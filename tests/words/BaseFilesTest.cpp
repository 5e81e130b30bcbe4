#include "words/BaseFiles.h"
#include "QtPrinters.h"
#include "TestFolder.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(BaseFiles, ListsTxtFilesInFileNameOrder)
{
    TestFolder folder;
    folder.writeLines(u"BD/b.txt"_s, { u"Б"_s });
    folder.writeLines(u"BD/1.txt"_s, { u"Один"_s });
    folder.writeLines(u"BD/A.TXT"_s, { u"А"_s });
    folder.writeLines(u"BD/notes.lst"_s, { u"no base"_s });
    folder.writeLines(u"BD/c.txt.bak"_s, { u"no base"_s });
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
    EXPECT_EQ(BaseFiles::list(), QStringList { folder.path(u"bd/1.txt"_s) });
}

TEST(BaseFiles, FindsTheFirstFileWhoseDisplayNameIsExactlyTheName)
{
    TestFolder folder;
    folder.writeLines(u"BD/1.txt"_s, { u"Прикольные"_s, u"11хрюк"_s });
    folder.writeLines(u"BD/2.txt"_s, { u"11Ругань"_s, u"12жопа"_s });
    folder.writeLines(u"BD/3.txt"_s, { u"Прикольные"_s });
    folder.writeBytes(u"BD/4.txt"_s, QByteArray());

    EXPECT_EQ(BaseFiles::findByDisplayName(u"Прикольные"_s), folder.path(u"BD/1.txt"_s));
    EXPECT_EQ(BaseFiles::findByDisplayName(u"прикольные"_s), QString());
    EXPECT_EQ(BaseFiles::findByDisplayName(u"11Ругань"_s), folder.path(u"BD/2.txt"_s));
    EXPECT_EQ(BaseFiles::findByDisplayName(u""_s), QString()) << "a file without any line has no name";

    const BaseFiles::Index index;
    EXPECT_EQ(index.fileOf(u"Прикольные"_s), folder.path(u"BD/1.txt"_s));
    EXPECT_EQ(index.fileOf(u"11Ругань"_s), folder.path(u"BD/2.txt"_s));
    EXPECT_EQ(index.fileOf(u"прикольные"_s), QString());
}

TEST(BaseFiles, EmptyFirstLineIsAnEmptyDisplayName)
{
    TestFolder folder;
    folder.writeBytes(u"BD/1.txt"_s, "\r\n11word\r\n");
    EXPECT_EQ(BaseFiles::displayName(folder.path(u"BD/1.txt"_s)), u""_s);
    EXPECT_EQ(BaseFiles::findByDisplayName(u""_s), folder.path(u"BD/1.txt"_s));
}

} // namespace
