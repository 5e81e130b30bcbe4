#include "words/BaseCatalogue.h"
#include "QtPrinters.h"
#include "TestFolder.h"

#include "platform/FileStamp.h"
#include "platform/ProgramFolder.h"
#include "words/BaseFiles.h"
#include "words/LineFile.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QList<bool> checks(const BaseCatalogue &catalogue)
{
    QList<bool> result;
    for (qsizetype row = 0; row < catalogue.count(); ++row)
        result.append(catalogue.isChecked(row));
    return result;
}

class BaseCatalogueTest : public ::testing::Test
{
protected:
    BaseCatalogueTest()
    {
        m_folder.writeLines(u"BD/2.txt"_s, { u"Вторая"_s, u"11слово"_s });
        m_folder.writeLines(u"BD/1.txt"_s, { u"Прикольные"_s });
        m_folder.writeBytes(u"BD/3.txt"_s, QByteArray());
        m_folder.writeLines(u"BD/4.txt"_s, { u"Прикольные"_s });
        m_catalogue.UpdateListBD();
    }

    TestFolder m_folder;
    BaseCatalogue m_catalogue;
    // Checks every change against the rules of Qt's item models.
    QAbstractItemModelTester m_tester { &m_catalogue, QAbstractItemModelTester::FailureReportingMode::Fatal };
};

TEST_F(BaseCatalogueTest, RebuildListsTheBasesInFileOrderAllChecked)
{
    EXPECT_EQ(m_catalogue.names(), (QStringList { u"Прикольные"_s, u"Вторая"_s, u"Прикольные"_s }));
    EXPECT_EQ(checks(m_catalogue), (QList<bool> { true, true, true }));
    EXPECT_EQ(m_catalogue.rowCount(), 3);
    EXPECT_EQ(m_catalogue.index(1).data().toString(), u"Вторая"_s);
    EXPECT_EQ(m_catalogue.index(1).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_TRUE(m_catalogue.flags(m_catalogue.index(0)).testFlag(Qt::ItemIsUserCheckable));
}

TEST_F(BaseCatalogueTest, AViewUnchecksAnEntryAndARebuildChecksItAgain)
{
    QSignalSpy changed(&m_catalogue, &QAbstractItemModel::dataChanged);
    EXPECT_TRUE(m_catalogue.setData(m_catalogue.index(0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(m_catalogue.checkedNames(), (QStringList { u"Вторая"_s, u"Прикольные"_s }));
    // Only the check mark can be changed from a view.
    EXPECT_FALSE(m_catalogue.setData(m_catalogue.index(0), u"Другая"_s, Qt::EditRole));

    QSignalSpy reset(&m_catalogue, &QAbstractItemModel::modelReset);
    m_catalogue.UpdateListBD();
    EXPECT_EQ(reset.size(), 1);
    EXPECT_EQ(checks(m_catalogue), (QList<bool> { true, true, true }));
}

TEST_F(BaseCatalogueTest, AnAppendedEntryStaysUncheckedUntilTheNextRebuild)
{
    QSignalSpy inserted(&m_catalogue, &QAbstractItemModel::rowsInserted);
    m_catalogue.append(u"Новая"_s, false);
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_EQ(m_catalogue.name(3), u"Новая"_s);
    EXPECT_FALSE(m_catalogue.isChecked(3));

    m_catalogue.removeAt(1);
    EXPECT_EQ(m_catalogue.names(), (QStringList { u"Прикольные"_s, u"Прикольные"_s, u"Новая"_s }));
}

TEST_F(BaseCatalogueTest, FileOfANameIsTheFirstWithExactlyThatName)
{
    EXPECT_EQ(m_catalogue.GetFileNamebyname(u"Прикольные"_s), m_folder.path(u"BD/1.txt"_s));
    EXPECT_EQ(m_catalogue.GetFileNamebyname(u"прикольные"_s), QString());
    // Read from the files as they are now, not from the catalogue.
    m_folder.writeLines(u"BD/5.txt"_s, { u"Пятая"_s });
    EXPECT_EQ(m_catalogue.GetFileNamebyname(u"Пятая"_s), m_folder.path(u"BD/5.txt"_s));
}

// What a rebuild knows from the one before: the display names of files left alone.
TEST_F(BaseCatalogueTest, ARebuildReadsTheNamesOfNewAndChangedFilesOnly)
{
    // Stamps are trusted at once: the changes below all show in a file's size, identity or presence.
    BaseCatalogue catalogue(std::chrono::nanoseconds(0));
    catalogue.UpdateListBD();
    EXPECT_EQ(catalogue.namesRead(), 4);
    catalogue.UpdateListBD();
    EXPECT_EQ(catalogue.namesRead(), 4) << "nothing changed";

    m_folder.writeLines(u"BD/2.txt"_s, { u"Вторая, длиннее"_s, u"11слово"_s });
    m_folder.writeLines(u"BD/0.txt"_s, { u"Нулевая"_s });
    ASSERT_TRUE(QFile::remove(m_folder.path(u"BD/4.txt"_s)));
    catalogue.UpdateListBD();
    EXPECT_EQ(catalogue.names(), (QStringList { u"Нулевая"_s, u"Прикольные"_s, u"Вторая, длиннее"_s }));
    EXPECT_EQ(catalogue.namesRead(), 6) << "the new file and the changed one";

    // What the rebuild read is told as if every file had been read, each with its stamp.
    const BaseNamesRead &read = catalogue.lastReading();
    EXPECT_EQ(QDir::cleanPath(read.programFolder), QDir::cleanPath(m_folder.path()));
    ASSERT_EQ(read.paths.size(), 4);
    ASSERT_EQ(read.names.size(), 4);
    for (qsizetype i = 0; i < read.paths.size(); ++i) {
        EXPECT_EQ(read.names[i].stamp, FileStamp::of(read.paths[i])) << qPrintable(read.paths[i]);
        EXPECT_EQ(read.names[i].line, LineFile::loadFirstLine(read.paths[i])) << qPrintable(read.paths[i]);
    }
}

// A rebuild takes the folder as another reader has just examined it, instead of examining it again,
// when it is the catalogue's own program folder.
TEST_F(BaseCatalogueTest, ARebuildTakesTheFolderAsExaminedElsewhereOnlyForItsOwnFolder)
{
    BaseCatalogue catalogue(std::chrono::nanoseconds(0));
    catalogue.UpdateListBD();
    BaseFiles::Examined examined { ProgramFolder::path(),
        BaseFiles::listExamined(ProgramFolder::path(), BaseFiles::Examination::Opening) };
    // Gone since it was examined: the rebuild goes by the examination.
    ASSERT_TRUE(QFile::remove(m_folder.path(u"BD/4.txt"_s)));
    catalogue.UpdateListBD(examined);
    EXPECT_EQ(catalogue.names(), (QStringList { u"Прикольные"_s, u"Вторая"_s, u"Прикольные"_s }));
    EXPECT_EQ(catalogue.namesRead(), 4) << "the examined files are those whose names were read";

    examined.programFolder = m_folder.path(u"elsewhere/"_s);
    catalogue.UpdateListBD(examined);
    EXPECT_EQ(catalogue.names(), (QStringList { u"Прикольные"_s, u"Вторая"_s }));
}

TEST_F(BaseCatalogueTest, NamesOfFilesJustChangedAreReadAgainUntilTheySettle)
{
    BaseCatalogue catalogue(std::chrono::hours(1));
    catalogue.UpdateListBD();
    catalogue.UpdateListBD();
    EXPECT_EQ(catalogue.namesRead(), 8);
}

} // namespace
