/*
 * Exercises the settings store on real SQLite files in a test folder: keys and typed values,
 * changes that are written whole, and files that are locked, damaged, foreign or read-only. Most
 * tests write through a key from the fixture's open() and then look at the result through a newly
 * opened key, the file's bytes or its permissions. Locks are made by a second, raw SQLite
 * connection, and the waits they cause are counted by a replaced SQLite sleep function. The
 * read-only cases run a probe program in a mount namespace and compare what it prints. Noted
 * problems outlive a store object, so the fixture forgets them around each test.
 */
#include "platform/SettingsStore.h"
#include "QtPrinters.h"
#include "ReadOnlyMount.h"
#include "TestFolder.h"
#include "generator/Counters.h"
#include "platform/GrumbexError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;

// Stands in the global namespace, where gtest looks for it by the type of its argument; inside the
// unnamed namespace below it would not be found. The kind is printed as its number.
void PrintTo(const SettingsProblem &problem, std::ostream *out)
{
    *out << "problem " << int(problem.kind) << " of " << problem.path.toStdString();
}

namespace {

// Key paths are parts separated by backslashes, counted from a root that is written as a single
// backslash.
const QString programKey = u"\\Software\\Tamzor\\Grumbex"_s;

// What an operation gives: its result as text, or "error: " and the error's text.
QString outcome(const std::function<QString()> &operation)
{
    try {
        return operation();
    } catch (const GrumbexError &error) {
        // Other exceptions are let through, so that gtest reports them as a failure of the test.
        return u"error: "_s + error.text();
    }
}

using Kind = SettingsProblem::Kind;

// A store that cannot be used, as the program notes it once per run.
SettingsProblem problem(const QString &path, Kind kind)
{
    return { path, kind };
}

// A file that does not open gives the same empty array as an empty file.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives each test a store path in a folder of its own. The store's folder is not made here:
// creating the first key has to make it, and some tests check that nothing else does.
class SettingsStoreTest : public testing::Test
{
protected:
    // The noted problem is shared by the stores of the process. Left over from an earlier test, it
    // would hide the one that the next test expects, as the first one noted is kept.
    void SetUp() override { SettingsStore::forgetProblems(); }
    void TearDown() override { SettingsStore::forgetProblems(); }

    QString storePath() const { return m_folder.path(u"store/Grumbex.sqlite"_s); }

    // Creates the key and its parents unless told otherwise. A key that does not open ends the
    // test by an exception, so callers can use the result without a check.
    SettingsKey open(const QString &path, bool create = true) const
    {
        std::optional<SettingsKey> key = m_store.openKey(path, create);
        if (!key)
            throw std::runtime_error("the key " + path.toStdString() + " does not open");
        // *key is an lvalue, so without the move the key would be copied out of the optional.
        return std::move(*key);
    }

    TestFolder m_folder;
    // Must be declared after m_folder, which storePath() reads while this member is being
    // initialised.
    SettingsStore m_store { storePath() };
};

// An SQLite connection of the test's own, beside the store's.
class RawConnection
{
public:
    // SQLite opens the file lazily: a missing one appears at the first statement that writes to
    // it. The handle has to be closed even after a failed open, which the destructor does in both
    // cases.
    explicit RawConnection(const QString &path) { sqlite3_open(QFile::encodeName(path).constData(), &m_db); }
    ~RawConnection() { sqlite3_close(m_db); }
    // Two copies would close the same handle twice.
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;

    // Gives SQLite's result code. The SQL may hold several statements separated by semicolons;
    // they run in order up to the first that fails.
    int run(const char *sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }

private:
    sqlite3 *m_db = nullptr;
};

} // namespace

TEST_F(SettingsStoreTest, DefaultPathFollowsTheConfigurationFolder)
{
    const QString home = m_folder.path(u"elsewhere"_s);
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home));
    EXPECT_EQ(SettingsStore::defaultPath(), home + u"/Tamzor/Grumbex.sqlite"_s);
    EXPECT_EQ(SettingsStore().databasePath(), home + u"/Tamzor/Grumbex.sqlite"_s);
    // If the variable was not set before, it is now an empty string, which the XDG rules treat as
    // not set.
    qputenv("XDG_CONFIG_HOME", previous);
}

TEST_F(SettingsStoreTest, OpeningWithoutCreationOnAMissingStoreCreatesNothing)
{
    EXPECT_FALSE(m_store.openKey(programKey, false).has_value());
    EXPECT_FALSE(m_store.openKey(u"\\"_s, false).has_value());
    // Even the folder of the store must not appear, so a mere look for settings leaves no trace on
    // the disk.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(storePath()).path()));
}

TEST_F(SettingsStoreTest, CreationMakesTheKeyAndItsParents)
{
    open(programKey + u"\\UserInfo"_s).writeString(u"City"_s, u"Тверь"_s);

    for (const QString &path : { u"\\Software"_s, u"\\Software\\Tamzor"_s, programKey, programKey + u"\\UserInfo"_s })
        EXPECT_TRUE(m_store.openKey(path, false).has_value()) << path.toStdString();
    EXPECT_FALSE(m_store.openKey(programKey + u"\\Names"_s, false).has_value());
    // Lists the direct children alone, under the names they were created with.
    EXPECT_EQ(open(programKey, false).subKeyNames(), QStringList { u"UserInfo"_s });
    EXPECT_EQ(open(programKey + u"\\UserInfo"_s, false).readString(u"City"_s), u"Тверь"_s);
}

TEST_F(SettingsStoreTest, ValuesSurviveAnotherStoreObject)
{
    {
        // The block ends the first key before another store object reads the values.
        SettingsKey key = open(programKey);
        key.writeString(u"Mail Host"_s, u"smtp.example"_s);
        key.writeInteger(u"Mail Port"_s, 2525);
        key.writeBool(u"Proxy"_s, true);
    }
    // The store object is a temporary that is gone at the end of this statement, so the key has to
    // work without it.
    const SettingsKey key = SettingsStore(storePath()).openKey(programKey, false).value();
    EXPECT_EQ(key.readString(u"Mail Host"_s), u"smtp.example"_s);
    EXPECT_EQ(key.readInteger(u"Mail Port"_s), 2525);
    EXPECT_TRUE(key.readBool(u"Proxy"_s));
}

// One value "V" and what reading it as text, as an integer and as a boolean should give. The
// expected results are texts made by outcome(), so a value and an error are compared in the same
// way. Rows leave exists at true unless nothing is written.
struct TypeCase
{
    const char *name;
    std::function<void(SettingsKey &)> write;
    QString asString;
    QString asInteger;
    QString asBool;
    bool exists = true;
};

void PrintTo(const TypeCase &c, std::ostream *out)
{
    *out << c.name;
}

class SettingsStoreTypes : public SettingsStoreTest, public testing::WithParamInterface<TypeCase>
{
};

TEST_P(SettingsStoreTypes, ReadsEachTypeAsTheStoreFamilyAllows)
{
    SettingsKey key = open(programKey);
    GetParam().write(key);
    EXPECT_EQ(key.valueExists(u"V"_s), GetParam().exists);
    EXPECT_EQ(outcome([&] { return key.readString(u"V"_s); }), GetParam().asString);
    EXPECT_EQ(outcome([&] { return QString::number(key.readInteger(u"V"_s)); }), GetParam().asInteger);
    EXPECT_EQ(outcome([&] { return key.readBool(u"V"_s) ? u"true"_s : u"false"_s; }), GetParam().asBool);
}

// The first error is for a value that is there with another type, the second for a value that is
// not there. Reading an absent value as text is no error and gives an empty string.
const QString invalidType = u"error: Invalid data type for 'V'"_s;
const QString noData = u"error: Failed to get data for 'V'"_s;

// Integers and booleans form one family: true reads as 1, and a number other than 0 reads as true,
// even the lowest one. Text stays apart from them: "12" is not turned into a number.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsStoreTypes,
    testing::Values(TypeCase { "String", [](SettingsKey &k) { k.writeString(u"V"_s, u"Вася }}}"_s); }, u"Вася }}}"_s,
                        invalidType, invalidType },
        TypeCase { "EmptyString", [](SettingsKey &k) { k.writeString(u"V"_s, {}); }, u""_s, invalidType, invalidType },
        TypeCase { "DigitsAsString", [](SettingsKey &k) { k.writeString(u"V"_s, u"12"_s); }, u"12"_s, invalidType,
            invalidType },
        TypeCase { "Integer", [](SettingsKey &k) { k.writeInteger(u"V"_s, 42); }, invalidType, u"42"_s, u"true"_s },
        TypeCase { "IntegerZero", [](SettingsKey &k) { k.writeInteger(u"V"_s, 0); }, invalidType, u"0"_s, u"false"_s },
        TypeCase { "IntegerExtremes",
            [](SettingsKey &k) { k.writeInteger(u"V"_s, std::numeric_limits<qint32>::min()); }, invalidType,
            u"-2147483648"_s, u"true"_s },
        TypeCase { "BooleanTrue", [](SettingsKey &k) { k.writeBool(u"V"_s, true); }, invalidType, u"1"_s, u"true"_s },
        TypeCase {
            "BooleanFalse", [](SettingsKey &k) { k.writeBool(u"V"_s, false); }, invalidType, u"0"_s, u"false"_s },
        TypeCase { "LastWriteSetsTheType",
            [](SettingsKey &k) {
                // The second write replaces the text together with its type, so reading it as a
                // string fails afterwards.
                k.writeString(u"V"_s, u"x"_s);
                k.writeInteger(u"V"_s, 7);
            },
            invalidType, u"7"_s, u"true"_s },
        TypeCase { "Absent", [](SettingsKey &) {}, u""_s, noData, noData, false }),
    [](const testing::TestParamInfo<TypeCase> &row) { return std::string(row.param.name); });

TEST_F(SettingsStoreTest, KeyAndValueNamesIgnoreLetterCase)
{
    open(programKey + u"\\Names\\Вася}Пупкин}}Ёжик"_s).writeInteger(u"Count"_s, 3);

    // Cyrillic letters change case here as well, Ё among them. SQLite's own NOCASE comparison
    // folds the 26 ASCII letters alone, so it would not be enough to find this key.
    const QString otherCase = u"\\SOFTWARE\\tamzor\\GRUMBEX\\names\\ВАСЯ}пупкин}}ёЖИК"_s;
    SettingsKey key = m_store.openKey(otherCase, false).value();
    EXPECT_EQ(key.readInteger(u"COUNT"_s), 3);
    EXPECT_TRUE(key.valueExists(u"count"_s));
    // Changes the value written as "Count" instead of adding a second one beside it.
    key.writeInteger(u"count"_s, 4);
    EXPECT_EQ(key.readInteger(u"Count"_s), 4);

    // Creating with another spelling opens the same key, which keeps its first spelling.
    open(otherCase);
    EXPECT_EQ(open(programKey + u"\\Names"_s).subKeyNames(), QStringList { u"Вася}Пупкин}}Ёжик"_s });
}

TEST_F(SettingsStoreTest, SubKeysAreListedByFoldedName)
{
    // вася}}} and ВАСЯ}}} are one key, so six names make five keys, and the first spelling is
    // listed. In lower case the first characters are a (0x61), b (0x62), } (0x7D), в (U+0432) and
    // п (U+043F), which is the expected order. Sorted as spelled, Bob would come before anna, and
    // Петя before вася.
    const QStringList created = { u"Петя}}}"_s, u"вася}}}"_s, u"}}}"_s, u"Bob}}}"_s, u"anna}}}"_s, u"ВАСЯ}}}"_s };
    for (const QString &name : created)
        open(programKey + u"\\Names\\"_s + name);
    EXPECT_EQ(open(programKey + u"\\Names"_s).subKeyNames(),
        (QStringList { u"anna}}}"_s, u"Bob}}}"_s, u"}}}"_s, u"вася}}}"_s, u"Петя}}}"_s }));
    EXPECT_EQ(open(programKey + u"\\Names\\}}}"_s).subKeyNames(), QStringList());
}

TEST_F(SettingsStoreTest, EmptyPathPartsAreIgnored)
{
    // Doubled and trailing backslashes add no key with an empty name, and a path without a leading
    // backslash starts from the root too.
    open(u"Software\\\\Tamzor\\"_s).writeString(u"A"_s, u"1"_s);
    EXPECT_EQ(open(u"\\\\Software\\Tamzor\\\\"_s, false).readString(u"A"_s), u"1"_s);
    // A path with no parts at all is the root itself, which can be opened and listed like other
    // keys.
    EXPECT_EQ(open(u"\\"_s, false).subKeyNames(), QStringList { u"Software"_s });
}

TEST_F(SettingsStoreTest, KeyNamesLongerThan255CharactersDoNotOpen)
{
    // The limit counts characters and not bytes: я takes one QChar but two bytes in UTF-8, so this
    // name of 510 bytes is still accepted.
    const QString longest(255, u'я');
    const QString tooLong(256, u'я');
    // The too long part is the last one, so the store has to check the whole path before it makes
    // the file or the parent keys.
    EXPECT_FALSE(m_store.openKey(programKey + u"\\Names\\"_s + tooLong, true).has_value());
    EXPECT_FALSE(QFileInfo::exists(storePath())) << "nothing may be created";

    open(programKey + u"\\Names\\"_s + longest).writeInteger(u"Count"_s, 1);
    EXPECT_FALSE(m_store.openKey(programKey + u"\\Names\\"_s + tooLong, true).has_value());
    EXPECT_EQ(open(programKey + u"\\Names"_s).subKeyNames(), QStringList { longest });
}

TEST_F(SettingsStoreTest, ABackslashInANameMakesANestedKey)
{
    // A name put into a path is not escaped. The count lands in Пупкин}}} under Вася, and a list
    // of Names shows Вася alone.
    open(programKey + u"\\Names\\"_s + u"Вася\\Пупкин}}}"_s).writeInteger(u"Count"_s, 1);
    EXPECT_EQ(open(programKey + u"\\Names"_s).subKeyNames(), QStringList { u"Вася"_s });
    EXPECT_EQ(open(programKey + u"\\Names\\Вася"_s).subKeyNames(), QStringList { u"Пупкин}}}"_s });
}

TEST_F(SettingsStoreTest, IncrementCountsFromZeroAndKeepsTheFamily)
{
    SettingsKey key = open(programKey);
    // An absent value counts as 0, so the first increment gives 1 and creates the value.
    EXPECT_EQ(key.incrementInteger(u"Count"_s), 1);
    EXPECT_EQ(key.incrementInteger(u"count"_s), 2);
    EXPECT_EQ(key.readInteger(u"Count"_s), 2);

    key.writeBool(u"Flag"_s, true);
    // A stored true is the number 1, so the next count is 2.
    EXPECT_EQ(key.incrementInteger(u"Flag"_s), 2);

    key.writeInteger(u"Top"_s, std::numeric_limits<qint32>::max());
    // Counting wraps round at 32 bits without an error: 2147483647 is followed by -2147483648.
    EXPECT_EQ(key.incrementInteger(u"Top"_s), std::numeric_limits<qint32>::min());

    key.writeString(u"Text"_s, u"5"_s);
    EXPECT_EQ(outcome([&] { return QString::number(key.incrementInteger(u"Text"_s)); }),
        u"error: Invalid data type for 'Text'"_s);
    // A refused increment leaves the text as it was.
    EXPECT_EQ(key.readString(u"Text"_s), u"5"_s);
}

TEST_F(SettingsStoreTest, ADeletedValueIsAbsentInAnyLetterCase)
{
    SettingsKey key = open(programKey);
    key.writeString(u"FTP Host"_s, u"127.0.0.1"_s);
    key.writeInteger(u"FTP Port"_s, 2121);
    key.deleteValue(u"ftp host"_s);
    // Deleting a value that is not there is no error.
    key.deleteValue(u"Never Written"_s);

    SettingsKey again = open(programKey, false);
    EXPECT_FALSE(again.valueExists(u"FTP Host"_s));
    EXPECT_EQ(again.readString(u"FTP Host"_s), QString());
    EXPECT_EQ(again.readInteger(u"FTP Port"_s), 2121) << "the other values stay";
    again.writeString(u"FTP Host"_s, u"ftp.example"_s);
    EXPECT_EQ(open(programKey, false).readString(u"FTP Host"_s), u"ftp.example"_s);
}

TEST_F(SettingsStoreTest, AClosedKeyCannotBeUsed)
{
    SettingsKey key = open(programKey);
    key.writeInteger(u"Count"_s, 1);
    key.close();
    // Reading, writing and deleting must all be refused after close(), and the value written
    // before it stays in the store.
    EXPECT_THROW(key.readInteger(u"Count"_s), GrumbexError);
    EXPECT_THROW(key.writeInteger(u"Count"_s, 2), GrumbexError);
    EXPECT_THROW(key.deleteValue(u"Count"_s), GrumbexError);
    EXPECT_EQ(open(programKey).readInteger(u"Count"_s), 1);
}

// Counts the pauses that SQLite takes while it waits for a store that another program holds: a VFS
// that passes everything to the default one, counting its sleeps.
class PauseCounter
{
public:
    PauseCounter()
    {
        // A null name asks for the default VFS. Its structure is copied with all its function
        // pointers, so everything but the sleep works as before.
        s_base = sqlite3_vfs_find(nullptr);
        m_vfs = *s_base;
        m_vfs.zName = "grumbex-pause-counter";
        m_vfs.xSleep = &sleep;
        // The 1 makes this VFS the default, which a connection takes when it is opened without
        // naming another. SQLite keeps the address of m_vfs in its list, so the object must stay
        // where it is until it is unregistered.
        sqlite3_vfs_register(&m_vfs, 1);
        s_pauses = 0;
    }
    ~PauseCounter()
    {
        // The action may refer to local variables of a test, so it must not outlast this object.
        s_onPause = nullptr;
        sqlite3_vfs_unregister(&m_vfs);
        // Registering the former default once more, with 1, makes it the default again.
        sqlite3_vfs_register(s_base, 1);
    }
    PauseCounter(const PauseCounter &) = delete;
    PauseCounter &operator=(const PauseCounter &) = delete;

    // The pauses since the last call.
    int take() { return s_pauses.exchange(0); }

    // Runs at each pause, with the number of pauses so far.
    void onPause(std::function<void(int)> action) { s_onPause = std::move(action); }

private:
    // SQLite calls this through a plain C function pointer, so the function and the state it uses
    // are static. That leaves room for one PauseCounter at a time.
    static int sleep(sqlite3_vfs *, int microseconds)
    {
        const int pauses = ++s_pauses;
        // Runs before the real sleep, so a lock that the action releases is free by the time
        // SQLite tries again.
        if (s_onPause)
            s_onPause(pauses);
        // The default function gets its own structure, not the copy that SQLite passed in.
        return s_base->xSleep(s_base, microseconds);
    }

    static inline sqlite3_vfs *s_base = nullptr;
    static inline std::atomic<int> s_pauses = 0;
    static inline std::function<void(int)> s_onPause;
    sqlite3_vfs m_vfs {};
};

// Another program that keeps the store for itself costs one wait; later operations give up at once
// until the store has been seen free, and nothing that was stored is lost.
TEST_F(SettingsStoreTest, ALockedStoreCostsOneShortWaitAndLosesNothing)
{
    open(programKey).writeInteger(u"Count"_s, 5);
    open(programKey + u"\\Names\\Вася}}}"_s);
    m_store.setBusyTimeout(100);
    PauseCounter pauses;
    RawConnection other(storePath());
    // An exclusive transaction on a store with a rollback journal keeps other connections from
    // reading as well as from writing.
    ASSERT_EQ(other.run("BEGIN EXCLUSIVE"), SQLITE_OK);

    EXPECT_EQ(CounterUpdate(m_store, programKey), 0);
    EXPECT_GT(pauses.take(), 0) << "the first operation waits";
    // Taking the problem marks it as told, which is why the check after the loop finds none.
    EXPECT_EQ(SettingsStore::takeProblem(), problem(storePath(), Kind::Locked));
    for (int keystroke = 0; keystroke < 3; ++keystroke) {
        EXPECT_FALSE(m_store.openKey(programKey + u"\\Names"_s, false).has_value());
        EXPECT_EQ(CounterUpdate(m_store, programKey), 0);
    }
    EXPECT_EQ(pauses.take(), 0) << "later operations do not wait";
    EXPECT_EQ(SettingsStore::takeProblem(), std::nullopt) << "the notice is given once";

    ASSERT_EQ(other.run("COMMIT"), SQLITE_OK);
    // 5 + 1: the four counts tried during the lock were dropped, not saved up for later.
    EXPECT_EQ(CounterUpdate(m_store, programKey), 6);
    EXPECT_EQ(open(programKey + u"\\Names"_s, false).subKeyNames(), QStringList { u"Вася}}}"_s });

    // Seen free, the store is waited for again the next time another program holds it.
    ASSERT_EQ(other.run("BEGIN EXCLUSIVE"), SQLITE_OK);
    EXPECT_EQ(CounterUpdate(m_store, programKey), 0);
    EXPECT_GT(pauses.take(), 0);
    ASSERT_EQ(other.run("COMMIT"), SQLITE_OK);
    // The count tried during the second lock is dropped as well.
    EXPECT_EQ(open(programKey, false).readInteger(u"Count"_s), 6);
}

// Another copy of the program holds the store for a moment only: the operation waits for it and
// counts on, and nothing is taken for a problem.
TEST_F(SettingsStoreTest, AShortLockIsWaitedFor)
{
    open(programKey).writeInteger(u"Count"_s, 1);
    // Long enough that the wait does not run out before the third pause, even on a slow machine.
    m_store.setBusyTimeout(10000);
    RawConnection other(storePath());
    ASSERT_EQ(other.run("BEGIN EXCLUSIVE"), SQLITE_OK);
    PauseCounter pauses;
    // The lock is released within the third pause. Three tries fail with one pause after each, and
    // the fourth succeeds, hence exactly 3 pauses and a count of 1 + 1 = 2.
    pauses.onPause([&other](int pause) {
        if (pause == 3)
            other.run("COMMIT");
    });

    EXPECT_EQ(CounterUpdate(m_store, programKey), 2);
    EXPECT_EQ(pauses.take(), 3);
    EXPECT_EQ(SettingsStore::firstProblem(), std::nullopt);
}

// A way to make an unusable file at the store's path, and the kind of problem the store should
// note for it. The folder is there before make runs.
struct BadStoreCase
{
    const char *name;
    std::function<void(const QString &path)> make;
    Kind kind;
};

void PrintTo(const BadStoreCase &c, std::ostream *out)
{
    *out << c.name;
}

class SettingsStoreBadFile : public SettingsStoreTest, public testing::WithParamInterface<BadStoreCase>
{
};

TEST_P(SettingsStoreBadFile, OpensNoKeyIsNoticedByNameAndLeftAlone)
{
    QDir().mkpath(QFileInfo(storePath()).path());
    GetParam().make(storePath());
    QFile file(storePath());
    // Also proves that the row did make its file; otherwise the comparison below would say
    // nothing.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    // The store behaves as a key that does not open: the counter counts nothing, without an error.
    for (const bool create : { false, true })
        EXPECT_FALSE(m_store.openKey(programKey, create).has_value()) << "create " << create;
    EXPECT_EQ(CounterUpdate(m_store, programKey + u"\\Names\\}}}"_s), 0);
    // The refused opens and the count come to the same problem, of which the first is kept.
    EXPECT_EQ(SettingsStore::firstProblem(), problem(storePath(), GetParam().kind));

    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    // No journal or other file may be left beside the store either.
    EXPECT_EQ(QDir(QFileInfo(storePath()).path()).entryList(QDir::Files), QStringList { u"Grumbex.sqlite"_s });
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsStoreBadFile,
    testing::Values(BadStoreCase { "NotADatabase",
                        [](const QString &path) {
                            // 21 bytes repeated 64 times give 1344, well over the 100 bytes of an
                            // SQLite header, so the file is refused for its content and not for
                            // being too short.
                            QFile file(path);
                            file.open(QIODevice::WriteOnly);
                            file.write(QByteArray("[Settings]\r\nCount=1\r\n").repeated(64));
                        },
                        Kind::Damaged },
        BadStoreCase { "AnotherProgramsDatabase",
            [](const QString &path) {
                // A sound database whose user_version is still 0, with a table that is not the
                // store's.
                RawConnection db(path);
                db.run("CREATE TABLE notes (text TEXT)");
            },
            Kind::Foreign },
        BadStoreCase { "NewerSchema",
            [](const QString &path) {
                // user_version is a number in the file header that SQLite leaves to the
                // application. Here it alone sets the file apart, as the database has no tables.
                RawConnection db(path);
                db.run("PRAGMA user_version = 999");
            },
            Kind::Newer },
        BadStoreCase { "DamagedPages",
            [](const QString &path) {
                {
                    // The block closes the connection, so the whole database is on the disk before
                    // its bytes are overwritten.
                    RawConnection db(path);
                    db.run("PRAGMA user_version = 1; CREATE TABLE keys (id INTEGER PRIMARY KEY, parent INTEGER, "
                           "name TEXT, folded TEXT)");
                }
                // The schema page, right after the file header, overwritten.
                QFile file(path);
                file.open(QIODevice::ReadWrite);
                // The first 100 bytes stay, and user_version is among them, so the file still
                // passes for a database of version 1. Bytes 100 to 399, where the root page of the
                // schema begins, become nonsense, and the damage shows when the tables are looked
                // for.
                file.seek(100);
                file.write(QByteArray(300, '\xA5'));
            },
            Kind::Damaged }),
    [](const testing::TestParamInfo<BadStoreCase> &row) { return std::string(row.param.name); });

TEST_F(SettingsStoreTest, AnEmptyStoreFileGetsItsTablesOnlyWhenAKeyIsCreated)
{
    QDir().mkpath(QFileInfo(storePath()).path());
    // SQLite takes a file of 0 bytes for an empty database, so this is a store not filled yet and
    // not a damaged one.
    QFile(storePath()).open(QIODevice::WriteOnly);

    EXPECT_FALSE(m_store.openKey(programKey, false).has_value());
    EXPECT_EQ(QFileInfo(storePath()).size(), 0);

    open(programKey).writeInteger(u"Count"_s, 1);
    EXPECT_EQ(open(programKey, false).readInteger(u"Count"_s), 1);
}

TEST_F(SettingsStoreTest, AStoreInAFolderThatCannotBeMadeGivesNoKey)
{
    // A plain file stands where the store's folder would have to be, so the folder cannot be made,
    // whatever rights the user has.
    m_folder.writeBytes(u"file"_s, "x");
    const SettingsStore store(m_folder.path(u"file/Grumbex.sqlite"_s));
    EXPECT_FALSE(store.openKey(programKey, false).has_value());
    EXPECT_EQ(SettingsStore::firstProblem(), std::nullopt) << "a store not there yet is no problem for reading";
    EXPECT_FALSE(store.openKey(programKey, true).has_value());
    EXPECT_EQ(SettingsStore::firstProblem(), problem(store.databasePath(), Kind::CannotCreate));
}

// The first problem of a run is told once, however many follow.
TEST_F(SettingsStoreTest, TheFirstProblemIsNoticedOnce)
{
    EXPECT_EQ(SettingsStore::takeProblem(), std::nullopt);
    m_folder.writeBytes(u"file"_s, "x");
    EXPECT_FALSE(SettingsStore(m_folder.path(u"file/Grumbex.sqlite"_s)).openKey(programKey, true).has_value());
    QDir().mkpath(QFileInfo(storePath()).path());
    // A second unusable store, with another path and kind, to show that it does not replace the
    // first.
    m_folder.writeBytes(u"store/Grumbex.sqlite"_s, QByteArray(4096, 'x'));
    EXPECT_FALSE(m_store.openKey(programKey, true).has_value());

    const SettingsProblem first = problem(m_folder.path(u"file/Grumbex.sqlite"_s), Kind::CannotCreate);
    EXPECT_EQ(SettingsStore::takeProblem(), first);
    EXPECT_EQ(SettingsStore::takeProblem(), std::nullopt);
    // Taking a problem ends the notice but does not erase it: firstProblem() still gives it.
    EXPECT_EQ(SettingsStore::firstProblem(), first);
}

namespace {

// What the probe prints of a store that cannot be written: nothing opens, counters count 0, and the
// store is noted as read-only.
QString readOnlyOutcome(const QString &store)
{
    // The lines follow the order of the probe's print calls, so a change there has to be made here
    // too.
    return u"read: none\nwrite: none\ncreate: none\ncount: 0\nproblem: "_s + QString::number(int(Kind::ReadOnly)) + u' '
        + store + u'\n';
}

} // namespace

// A store on a read-only file system, where not even root may write: no key opens for reading and
// writing, whether it exists or not, counters count 0 without an error, and the file stays as it was.
TEST_F(SettingsStoreTest, AReadOnlyStoreOpensNoKeyAndIsLeftAlone)
{
    open(programKey).writeInteger(u"Count"_s, 7);
    open(programKey + u"\\Names\\}}}"_s).writeInteger(u"Count"_s, 3);
    const QString folder = QFileInfo(storePath()).path();
    const QByteArray before = bytesOf(storePath());

    // The folder is read-only in the mount namespace of the probe alone; this process sees it as
    // before and can read the store afterwards.
    const ReadOnlyRun run = runWithReadOnlyFolder(folder, QStringLiteral(SETTINGS_PROBE_PATH), { storePath() });
    ASSERT_TRUE(run.started) << "unshare is missing";
    ASSERT_EQ(run.exitCode, 0) << run.errors.constData();
    EXPECT_EQ(QString::fromUtf8(run.output), readOnlyOutcome(storePath()));
    EXPECT_EQ(bytesOf(storePath()), before);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList { u"Grumbex.sqlite"_s });
    EXPECT_EQ(open(programKey, false).readInteger(u"Count"_s), 7);
}

// The same when the folder goes read-only after the store was used: the connection kept from that
// use is not taken again, and nothing opens.
TEST_F(SettingsStoreTest, AStoreThatGoesReadOnlyAfterAUseOpensNoKey)
{
    open(programKey).writeInteger(u"Count"_s, 7);
    const QString folder = QFileInfo(storePath()).path();
    const QByteArray before = bytesOf(storePath());

    // The probe gets the folder as its second argument and makes it read-only itself, since it has
    // to use the store once before that.
    const ReadOnlyRun run = runInMountNamespace(QStringLiteral(SETTINGS_PROBE_PATH), { storePath(), folder });
    ASSERT_TRUE(run.started) << "unshare is missing";
    ASSERT_EQ(run.exitCode, 0) << run.errors.constData();
    EXPECT_EQ(QString::fromUtf8(run.output), readOnlyOutcome(storePath()));
    EXPECT_EQ(bytesOf(storePath()), before);
}

// A thread keeps the connection it is done with for its next operation, as long as the path names
// the same file: a store put in its place is read as it is, and a store removed is gone.
TEST_F(SettingsStoreTest, AStorePutInThePlaceOfTheOneUsedIsReadAsItIs)
{
    open(programKey).writeInteger(u"Count"_s, 7);
    const QString other = m_folder.path(u"other/Grumbex.sqlite"_s);
    SettingsStore(other).openKey(programKey, true)->writeInteger(u"Count"_s, 9);
    // Puts another file under the same path in one step. QFile::rename would refuse, as it does
    // not overwrite an existing file. A connection still bound to the replaced file would go on
    // reading 7 instead of 9.
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(storePath()).constData()), 0);
    EXPECT_EQ(open(programKey, false).readInteger(u"Count"_s), 9);
    // The write has to reach the new file as well, which a separate store object then confirms.
    open(programKey).writeInteger(u"Count"_s, 10);
    EXPECT_EQ(SettingsStore(storePath()).openKey(programKey, false)->readInteger(u"Count"_s), 10);

    ASSERT_TRUE(QFile::remove(storePath()));
    EXPECT_FALSE(m_store.openKey(programKey, false).has_value());
    EXPECT_FALSE(QFileInfo::exists(storePath()));
    // Creation starts an empty store at the path, so the count of the removed one must not come
    // back.
    EXPECT_FALSE(open(programKey).valueExists(u"Count"_s));
    EXPECT_TRUE(QFileInfo::exists(storePath()));
    EXPECT_EQ(SettingsStore::firstProblem(), std::nullopt);
}

namespace {

QFileDevice::Permissions modeOf(const QString &path)
{
    return QFileInfo(path).permissions();
}

// Mode 0600 as Qt reports it: for a file of the current user the owner's rights appear a second
// time as the user's rights, so both sets belong to the expected value.
constexpr QFileDevice::Permissions ownerOnly
    = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;

} // namespace

// The store holds passwords: its file is the user's alone from the moment it is made.
TEST_F(SettingsStoreTest, TheStoreIsMadeReadableByItsOwnerOnly)
{
    open(programKey + u"\\Installation"_s).writeString(u"FTP Password"_s, u"secret"_s);
    EXPECT_EQ(modeOf(storePath()), ownerOnly);
}

TEST_F(SettingsStoreTest, AStoreOpenToOthersIsNarrowedWhenOpened)
{
    open(programKey).writeInteger(u"Count"_s, 1);
    // An empty journal, as a crash may leave one: SQLite takes it for no journal.
    m_folder.writeBytes(u"store/Grumbex.sqlite-journal"_s, {});
    // The journal is widened too, because a rollback journal holds copies of the store's pages and
    // so could show the same passwords.
    for (const QString &file : { storePath(), storePath() + u"-journal"_s })
        QFile(file).setPermissions(
            ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther);
    // Opening without creation is enough to narrow the rights.
    EXPECT_EQ(open(programKey, false).readInteger(u"Count"_s), 1);
    EXPECT_EQ(modeOf(storePath()), ownerOnly);
    EXPECT_EQ(modeOf(storePath() + u"-journal"_s), ownerOnly);
}

// The keys a change creates and the values it writes reach the store together or not at all.
TEST_F(SettingsStoreTest, AChangeIsWrittenWholeOrNotAtAll)
{
    {
        // Destroying a change without commit() undoes it, including the parent keys made on the
        // way to UserInfo.
        SettingsChange change(m_store);
        SettingsKey profile = change.openKey(programKey + u"\\UserInfo"_s, true).value();
        profile.write(Settings::Profile::userName, u"Вася"_s);
        profile.write(Settings::Profile::sent, false);
        // Ended by an error before its commit.
    }
    EXPECT_FALSE(m_store.openKey(programKey + u"\\UserInfo"_s, false).has_value());
    EXPECT_FALSE(m_store.openKey(programKey, false).has_value()) << "no key of the change stays";

    SettingsChange change(m_store);
    SettingsKey profile = change.openKey(programKey + u"\\UserInfo"_s, true).value();
    profile.write(Settings::Profile::userName, u"Вася"_s);
    // The program key exists so far as a parent made within this uncommitted change, and a lookup
    // through the change has to find it even without creation.
    EXPECT_EQ(change.openKey(programKey, false).value().incrementInteger(u"Count"_s), 1);
    profile.write(Settings::Profile::sent, false);
    change.commit();
    const SettingsKey stored = open(programKey + u"\\UserInfo"_s, false);
    EXPECT_EQ(stored.read(Settings::Profile::userName), u"Вася"_s);
    // A false is stored as a value of its own and not left out, so it can be told from a value
    // never written.
    EXPECT_TRUE(stored.valueExists(u"Sended"_s));
    EXPECT_EQ(open(programKey, false).readInteger(u"Count"_s), 1);
}

// A change that opens only existing keys of a store not made yet makes nothing.
TEST_F(SettingsStoreTest, AChangeWithoutCreationOnAMissingStoreMakesNothing)
{
    SettingsChange change(m_store);
    EXPECT_FALSE(change.openKey(programKey, false).has_value());
    change.commit();
    EXPECT_FALSE(QFileInfo::exists(storePath()));
}

TEST_F(SettingsStoreTest, SchemaValuesReadTheirTypeOrWhatAnAbsentValueMeans)
{
    SettingsKey key = open(programKey);
    // Nothing has been written yet, so read() gives what the schema lays down for an absent value.
    EXPECT_EQ(key.read(Settings::Program::proxyPort), 23);
    EXPECT_FALSE(key.read(Settings::Program::proxy));
    EXPECT_EQ(key.read(Settings::Program::mailProxyString), u"%h% %p%"_s);
    // readIfPresent() is the way to tell an absent value from one that equals its default.
    EXPECT_EQ(key.readIfPresent(Settings::Program::mailPort), std::nullopt);
    key.write(Settings::Program::mailPort, 2525);
    key.write(Settings::Program::proxyHost, u"proxy.example"_s);
    EXPECT_EQ(key.readIfPresent(Settings::Program::mailPort), 2525);
    EXPECT_EQ(key.readInteger(u"Mail Port"_s), 2525);
    EXPECT_EQ(key.readString(u"Proxy Host"_s), u"proxy.example"_s);
    // proxy.example has 13 characters.
    EXPECT_EQ(outcome([&] { return QString::number(key.read(Settings::Program::proxyHost).size()); }), u"13"_s);
    // A value of the wrong type is an error; it does not fall back to the default of 23.
    key.writeString(u"Proxy Port"_s, u"3128"_s);
    EXPECT_EQ(outcome([&] { return QString::number(key.read(Settings::Program::proxyPort)); }),
        u"error: Invalid data type for 'Proxy Port'"_s);
}

// Threads of one process counting at once, each with keys of its own, lose no count; a store that
// cannot be used is noted from any of them.
TEST_F(SettingsStoreTest, ThreadsUseTheStoreAtOnce)
{
    // SQLite lets one connection write at a time, so the threads queue for the store and need a
    // long patience to get through without a problem being noted.
    m_store.setBusyTimeout(20000);
    constexpr int threads = 4;
    constexpr int counts = 25;
    m_folder.writeBytes(u"file"_s, "x");
    const SettingsStore unusable(m_folder.path(u"file/Grumbex.sqlite"_s));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // t is captured by value because the loop changes it while the threads run; the rest is
        // shared by reference and has to live until they are joined.
        workers.emplace_back([&, t] {
            for (int i = 0; i < counts; ++i) {
                // One change covers both counters, so the thread's own count and the shared one
                // move together.
                SettingsChange change(m_store);
                CounterUpdate(change, programKey + u"\\Names\\"_s + QString::number(t));
                CounterUpdate(change, programKey);
                change.commit();
                // Must give no exception: one that left the thread's function would end the whole
                // test program.
                CounterUpdate(unusable, programKey);
            }
        });
    }
    for (std::thread &worker : workers)
        worker.join();
    // The shared counter gets 4 * 25 = 100 increments; two threads reading the same old number
    // would leave it lower.
    EXPECT_EQ(open(programKey, false).readInteger(u"Count"_s), threads * counts);
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(open(programKey + u"\\Names\\"_s + QString::number(t), false).readInteger(u"Count"_s), counts);
    // All the threads meet the same path and kind, so the result does not depend on which of them
    // was first.
    EXPECT_EQ(SettingsStore::firstProblem(), problem(unusable.databasePath(), Kind::CannotCreate));
}
