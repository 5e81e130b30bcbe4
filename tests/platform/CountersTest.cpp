/*
 * Checks that CounterUpdate raises the "Count" value of a key in a settings store and yields the
 * new count, or 0 when the key does not open. The fixture puts the store into a temporary folder,
 * and the tests read the counts back through it. The last test lets helper processes count on the
 * same file at the same time.
 */
#include "generator/Counters.h"
#include "QtPrinters.h"
#include "TestFolder.h"
#include "platform/GrumbexError.h"
#include "platform/SettingsStore.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString programKey = u"\\Software\\Tamzor\\Grumbex"_s;
const QString personKey = u"\\Software\\Tamzor\\Grumbex\\Names\\Вася}Пупкин}}"_s;

class CountersTest : public testing::Test
{
protected:
    QString storePath() const { return m_folder.path(u"config/Grumbex.sqlite"_s); }

    // Opens the key without creating it, so that looking at a count leaves the store as it was.
    qint32 stored(const QString &keyPath) const
    {
        return m_store.openKey(keyPath, false).value().readInteger(u"Count"_s);
    }

    // Must stay before m_store, whose initializer calls storePath() and so uses the folder.
    TestFolder m_folder;
    SettingsStore m_store { storePath() };
};

TEST_F(CountersTest, EachUpdateRaisesTheCountOfItsKey)
{
    EXPECT_EQ(CounterUpdate(m_store, personKey), 1);
    EXPECT_EQ(CounterUpdate(m_store, programKey), 1);
    // The same key in other letter case, Cyrillic included, so the count goes on to 2.
    EXPECT_EQ(CounterUpdate(m_store, u"\\software\\TAMZOR\\grumbex\\names\\ВАСЯ}пупкин}}"_s), 2);
    EXPECT_EQ(CounterUpdate(m_store, programKey), 2);
    EXPECT_EQ(stored(personKey), 2);
    EXPECT_EQ(stored(programKey), 2);
    EXPECT_EQ(
        m_store.openKey(programKey + u"\\Names"_s, false).value().subKeyNames(), QStringList { u"Вася}Пупкин}}"_s });
}

TEST_F(CountersTest, AnExistingCountGoesOn)
{
    m_store.openKey(programKey, true).value().writeInteger(u"Count"_s, 41);
    EXPECT_EQ(CounterUpdate(m_store, programKey), 42);
    EXPECT_EQ(stored(programKey), 42);
}

TEST_F(CountersTest, AKeyThatDoesNotOpenCountsNothing)
{
    // A name of 256 characters is refused, and the store's file is not even created.
    const QString tooLong = programKey + u"\\Names\\"_s + QString(256, u'x');
    EXPECT_EQ(CounterUpdate(m_store, tooLong), 0);
    EXPECT_FALSE(QFileInfo::exists(storePath()));
}

TEST_F(CountersTest, ACountOfAnotherTypeIsAnError)
{
    m_store.openKey(programKey, true).value().writeString(u"Count"_s, u"7"_s);
    try {
        CounterUpdate(m_store, programKey);
        FAIL() << "no error";
    } catch (const GrumbexError &error) {
        EXPECT_EQ(error.text(), u"Invalid data type for 'Count'"_s);
    }
}

TEST_F(CountersTest, TwoProgramsCountingAtOnceLoseNoUpdate)
{
    constexpr int times = 150;
    CounterUpdate(m_store, personKey); // the store exists before the race starts

    QProcess first;
    QProcess second;
    for (QProcess *process : { &first, &second }) {
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral(COUNTER_HELPER_PATH), { storePath(), personKey, QString::number(times) });
    }
    // This process counts as well, meanwhile.
    for (int i = 0; i < times; ++i)
        CounterUpdate(m_store, personKey);
    for (QProcess *process : { &first, &second }) {
        ASSERT_TRUE(process->waitForFinished(-1));
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process->exitCode(), 0);
    }
    // One update before the race and 150 from each of three processes: 1 + 3 * 150 = 451.
    EXPECT_EQ(stored(personKey), 1 + 3 * times);
}

} // namespace
