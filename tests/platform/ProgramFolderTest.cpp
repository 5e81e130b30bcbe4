/*
 * Checks how ProgramFolder::resolveIn finds a file whose name is given in another letter case, in
 * a temporary folder where some names differ by case alone, so that the tests need a
 * case-sensitive file system.
 */
#include "platform/ProgramFolder.h"
#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

class ProgramFolderNames : public testing::Test
{
protected:
    ProgramFolderNames()
    {
        for (const QString &name : { u"BD/b.txt"_s, u"BD/B.TXT"_s, u"BD/Кот.txt"_s, u"Bd/x.txt"_s }) {
            QDir(m_dir.path()).mkpath(QFileInfo(name).path());
            QFile file(m_dir.filePath(name));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }

    QString resolved(const QString &name) const { return ProgramFolder::resolveIn(m_dir.path(), name); }
    QString path(const QString &name) const { return m_dir.path() + u'/' + name; }

    QTemporaryDir m_dir;
};

TEST_F(ProgramFolderNames, ANameStandsAsWrittenWhenItIsThere)
{
    EXPECT_EQ(resolved(u"BD/b.txt"_s), path(u"BD/b.txt"_s));
    EXPECT_EQ(resolved(u"BD/B.TXT"_s), path(u"BD/B.TXT"_s));
}

TEST_F(ProgramFolderNames, OtherwiseTheFirstInNameOrderOfThoseEqualWithoutRegardToCase)
{
    // Neither file is spelled so; B (0x42) sorts before b (0x62), which picks B.TXT.
    EXPECT_EQ(resolved(u"bd/b.Txt"_s), path(u"BD/B.TXT"_s));
    EXPECT_EQ(resolved(u"BD/КОТ.TXT"_s), path(u"BD/Кот.txt"_s));
    // The search does not go back to Bd once BD is chosen, so the last part stays as written.
    EXPECT_EQ(resolved(u"bd/X.TXT"_s), path(u"BD/X.TXT"_s)) << "BD comes before Bd, which holds x.txt";
}

TEST_F(ProgramFolderNames, ANameThatIsNotThereStandsAsWritten)
{
    EXPECT_EQ(resolved(u"BD/new.txt"_s), path(u"BD/new.txt"_s));
    EXPECT_EQ(resolved(u"Temp/new.txt"_s), path(u"Temp/new.txt"_s));
}

} // namespace
