/*
 * Holds the pool cache to one rule: whatever happens to the files between two presses, it gives
 * the same pools, insults and errors as CurseBuilder reading them afresh. The parameterised tests
 * fill a cache, change the folder in one way and compare again, with and without display names
 * learned from the catalogue. The others count the files read, share the work out between threads
 * and make a base unreadable. The last test checks PoolDraw, which draws without changing the
 * shared pools, against a plain list.
 */
#include "generator/WordPoolCache.h"
#include "QtPrinters.h"
#include "TestFolder.h"
#include "generator/CurseBuilder.h"
#include "platform/GrumbexError.h"
#include "words/BaseCatalogue.h"
#include "words/LineFile.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>

#include <functional>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Two names are filled, so both templates of the fixture fit and %0 has a real choice to make.
const PersonNames someone { u"Вася"_s, u"Пупкин"_s, {}, {} };

QStringList wordsOf(const WordPool &pool)
{
    QStringList words;
    for (const QStringView word : pool)
        words.append(word.toString());
    return words;
}

// The cached set hands out its words by class and index and not through an iterator. The result is
// a plain list again, to be compared with one made from a fresh pool.
QStringList wordsOf(const WordPoolSet &pools, WordClass wordClass)
{
    QStringList words;
    for (qsizetype i = 0; i < pools.size(wordClass); ++i)
        words.append(pools.word(wordClass, i));
    return words;
}

// The pools and insults of the cache equal what a fresh read of the files gives.
void expectSameAsFresh(WordPoolCache &cache, const QStringList &checked)
{
    const WordPoolSet &cached = cache.pools(checked);
    WordPools fresh = CurseBuilder::collectWordPools(checked);
    // Compares lists, not sets: order and repeated words count, because a draw picks by index and
    // a different order would give other insults.
    for (int c = 0; c < wordClassCount; ++c)
        EXPECT_EQ(wordsOf(cached, WordClass(c)), wordsOf(fresh.byClass[size_t(c)])) << "word class " << c;
    for (const Sex sex : { Sex::Male, Sex::Female }) {
        // Forty whole days are forty different seeds, tried for each sex, so both templates and
        // many word positions come up.
        for (int day = 37000; day < 37040; ++day) {
            const SeedRule rule { true, double(day) };
            // Stops at the first difference, as one wrong pool would fail most of the days. The
            // fresh side collects its pools anew for each insult, while the cached set is used
            // again and again.
            ASSERT_EQ(CurseBuilder::buildFrom(someone, sex, rule, cached),
                CurseBuilder::build(someone, sex, rule, CurseBuilder::collectWordPools(checked)))
                << "day " << day;
        }
    }
}

void setModified(const QString &path, const QDateTime &time)
{
    QFile file(path);
    // ReadWrite keeps the contents; WriteOnly would empty the file. The file has to be open for
    // its time to be set.
    if (!file.open(QIODevice::ReadWrite) || !file.setFileTime(time, QFileDevice::FileModificationTime))
        throw std::runtime_error("cannot set the time of " + path.toStdString());
}

QDateTime modified(const QString &path)
{
    QFile file(path);
    return file.fileTime(QFileDevice::FileModificationTime);
}

// Rewrites the bytes of a file where it stands (same inode) and gives it back its modification time.
void rewriteKeepingTime(const TestFolder &folder, const QString &name, const QByteArray &bytes)
{
    // Read before the write, which gives the file a new time.
    const QDateTime time = modified(folder.path(name));
    folder.writeBytes(name, bytes);
    setModified(folder.path(name), time);
}

QByteArray replaced(QByteArray bytes, const QString &from, const QString &to)
{
    // join puts the text into the bytes of a data file and ends the line; chopping the two bytes
    // of the line end leaves the word alone, which can then be found inside a line. Words of equal
    // length keep the size of the file.
    return bytes.replace(LineFile::join({ from }).chopped(2), LineFile::join({ to }).chopped(2));
}

// One way of changing the files between two presses. The change works on the test's own folder; an
// empty checkedAfter means that the checked list stays the same.
struct ChangeCase
{
    const char *name;
    std::function<void(TestFolder &)> change;
    QStringList checkedAfter = {};
    // Whether stamps are trusted at once, or only for files left alone for a while.
    bool trustAtOnce = true;
};

// Found by GoogleTest through its name. Without it a failing case would be printed as raw bytes.
void PrintTo(const ChangeCase &c, std::ostream *out)
{
    *out << c.name;
}

// Not in the order of the file names, and with a name that no base has, so that order and unknown
// names are tested in each comparison.
const QStringList checkedAtFirst { u"Вторая"_s, u"Первая"_s, u"Нет такой"_s };

class WordPoolCacheChange : public testing::TestWithParam<ChangeCase>
{
protected:
    TestFolder folder;

    void SetUp() override
    {
        // The first template draws three words of each kind, so that taking words out, and
        // repeating the last one in a short pool, takes part in the comparison.
        folder.writeLines(u"Mask.txt"_s, { u"%1: %5 %5 %5, %6 %6 %6 и %7 %7 %7"_s, u"%0 - %6 %5 %7"_s });
        folder.writeLines(u"BD/1.txt"_s,
            { u"Первая"_s, u"11хрюк"_s, u"11скунс"_s, u"12жопа"_s, u"21пухлый"_s, u"22пухлая"_s, u"3мрачно"_s,
                u"11Кабан"_s, u"3немного"_s, u"12гадость"_s });
        // Holds the edge cases: a noun with empty text, a word that the first base has too, and
        // one that differs from it in letter case alone.
        folder.writeLines(u"BD/2.txt"_s,
            { u"Вторая"_s, u"11дармоед"_s, u"12гадость"_s, u"21мрачный"_s, u"22суровая"_s, u"3слизливо"_s, u"11холоп"_s,
                u"11"_s, u"22ПУХЛАЯ"_s });
        // Has the same display name as 1.txt. The first file listed stands for the name, so this
        // one matters once 1.txt is gone.
        folder.writeLines(u"BD/3.txt"_s, { u"Первая"_s, u"11тень"_s, u"12тень"_s });
        folder.writeLines(u"DontUsed.lst"_s, { u"СКУНС"_s, u"гадость"_s });
    }
};

TEST_P(WordPoolCacheChange, NextInsultEqualsAFreshBuild)
{
    const ChangeCase &c = GetParam();
    // With a settling time of zero, an unchanged stamp is believed at once. Each such case must
    // therefore be visible in the stamps or the folder listing itself, and not be found by chance
    // through a repeated read.
    WordPoolCache cache(c.trustAtOnce ? std::chrono::nanoseconds(0) : WordPoolCache::defaultSettle);
    // Fills the cache, so that there is something out of date for the change to leave behind.
    expectSameAsFresh(cache, checkedAtFirst);
    c.change(folder);
    expectSameAsFresh(cache, c.checkedAfter.isEmpty() ? checkedAtFirst : c.checkedAfter);
}

// Display names taken from a rebuild of the catalogue made before the change hide none of it.
TEST_P(WordPoolCacheChange, NamesTakenFromTheCatalogueBeforeTheChangeHideNothing)
{
    const ChangeCase &c = GetParam();
    WordPoolCache cache(c.trustAtOnce ? std::chrono::nanoseconds(0) : WordPoolCache::defaultSettle);
    BaseCatalogue catalogue;
    catalogue.UpdateListBD();
    cache.learnNames(catalogue.lastReading());
    expectSameAsFresh(cache, checkedAtFirst);
    c.change(folder);
    // The same reading again, by now older than the files. The cache has to notice that and not
    // put the old names over the new ones.
    cache.learnNames(catalogue.lastReading());
    expectSameAsFresh(cache, c.checkedAfter.isEmpty() ? checkedAtFirst : c.checkedAfter);
}

INSTANTIATE_TEST_SUITE_P(Cases, WordPoolCacheChange,
    testing::Values(ChangeCase { "SameSizeNewTime",
                        [](TestFolder &f) {
                            // The size stays the same, so the time, moved by seven seconds, is the
                            // one sign of the change.
                            const QDateTime time = modified(f.path(u"BD/1.txt"_s));
                            f.writeBytes(u"BD/1.txt"_s, replaced(f.readBytes(u"BD/1.txt"_s), u"хрюк"_s, u"хряк"_s));
                            setModified(f.path(u"BD/1.txt"_s), time.addSecs(7));
                        } },
        ChangeCase { "SameSizeSameTimeJustAfterTheLastRead",
            [](TestFolder &f) {
                // Size, time and inode are all as before, so no stamp can show this change. It is
                // found because a file changed so recently is read again, which is why this case
                // runs with the default settling time.
                rewriteKeepingTime(f, u"BD/2.txt"_s, replaced(f.readBytes(u"BD/2.txt"_s), u"холоп"_s, u"халоп"_s));
            },
            {}, false },
        ChangeCase { "GrownByALine",
            [](TestFolder &f) {
                f.writeBytes(u"BD/2.txt"_s, f.readBytes(u"BD/2.txt"_s) + LineFile::join({ u"21новый"_s }));
            } },
        ChangeCase { "ReplacedByRenameWithSameSizeAndTime",
            [](TestFolder &f) {
                // Size and time are carried over to the new file, which leaves its different inode
                // as the sign of the change.
                const QDateTime time = modified(f.path(u"BD/1.txt"_s));
                f.writeBytes(u"new.tmp"_s, replaced(f.readBytes(u"BD/1.txt"_s), u"Кабан"_s, u"Баран"_s));
                setModified(f.path(u"new.tmp"_s), time);
                // QFile::rename does not replace an existing file, so the old one has to go first.
                ASSERT_TRUE(QFile::remove(f.path(u"BD/1.txt"_s)));
                ASSERT_TRUE(QFile::rename(f.path(u"new.tmp"_s), f.path(u"BD/1.txt"_s)));
            } },
        ChangeCase { "NameTakenByANewFileListedFirst",
            [](TestFolder &f) {
                // 0.txt is listed before 1.txt and takes the name from it, although neither 1.txt
                // nor 3.txt has changed.
                f.writeLines(u"BD/0.txt"_s, { u"Первая"_s, u"11новичок"_s, u"3внезапно"_s });
            } },
        ChangeCase { "FileOfANameRemoved", [](TestFolder &f) { ASSERT_TRUE(QFile::remove(f.path(u"BD/1.txt"_s))); } },
        ChangeCase { "CheckedFileDeleted",
            [](TestFolder &f) {
                // Both files with this name go, since 3.txt would otherwise take the place of
                // 1.txt. The checked name then belongs to no base.
                ASSERT_TRUE(QFile::remove(f.path(u"BD/1.txt"_s)));
                ASSERT_TRUE(QFile::remove(f.path(u"BD/3.txt"_s)));
            } },
        ChangeCase { "DisplayNameChanged",
            [](TestFolder &f) {
                // The checked list still asks for the old name, so the words of this base have to
                // disappear from the pools.
                f.writeBytes(u"BD/2.txt"_s, replaced(f.readBytes(u"BD/2.txt"_s), u"Вторая"_s, u"Другая база"_s));
            } },
        ChangeCase { "UnusedWordsAdded",
            [](TestFolder &f) {
                // No base changes here, but their words have to be sorted anew; the added words
                // are written in another letter case than in the bases.
                f.writeLines(u"DontUsed.lst"_s, { u"СКУНС"_s, u"гадость"_s, u"ДаРмОеД"_s, u"пухлая"_s, u""_s });
            } },
        ChangeCase {
            "UnusedWordsRemovedAsAFile", [](TestFolder &f) { ASSERT_TRUE(QFile::remove(f.path(u"DontUsed.lst"_s))); } },
        ChangeCase { "CheckedBasesChanged", [](TestFolder &) {}, { u"Первая"_s } },
        ChangeCase { "BaseCheckedTwice", [](TestFolder &) {}, { u"Первая"_s, u"Вторая"_s, u"Первая"_s } }),
    [](const testing::TestParamInfo<ChangeCase> &row) { return std::string(row.param.name); });

// Uses the same files under a suite name of its own. Tests here are written with TEST_F and have
// no parameter, so they must not call GetParam.
class WordPoolCacheFiles : public WordPoolCacheChange
{
};

TEST_F(WordPoolCacheFiles, NothingChangedReadsNothing)
{
    WordPoolCache cache(std::chrono::nanoseconds(0));
    const WordPoolSet &first = cache.pools(checkedAtFirst);
    // The list and the count are copied before the second call, so the comparison does not depend
    // on what that call does to the set.
    const auto bases = first.bases();
    const qsizetype read = cache.filesRead();
    // All three files are opened for their display names, but 3.txt gives no words: its name
    // already belongs to 1.txt.
    EXPECT_EQ(read, 6) << "three names, two bases, the unused-words list";
    const WordPoolSet &second = cache.pools(checkedAtFirst);
    EXPECT_EQ(cache.filesRead(), read);
    // Compares the shared pointers, so the very same bases must still be in use and not equal
    // copies.
    EXPECT_EQ(second.bases(), bases);

    // Drawing leaves the pools whole.
    const QStringList before = wordsOf(second, WordClass::MasculineNoun);
    CurseBuilder::buildFrom(someone, Sex::Male, SeedRule { true, 37517.0 }, second);
    EXPECT_EQ(wordsOf(cache.pools(checkedAtFirst), WordClass::MasculineNoun), before);
}

TEST_F(WordPoolCacheFiles, DisplayNamesTheCatalogueReadAreNotReadAgain)
{
    WordPoolCache cache(std::chrono::nanoseconds(0));
    BaseCatalogue catalogue;
    catalogue.UpdateListBD();
    cache.learnNames(catalogue.lastReading());
    expectSameAsFresh(cache, checkedAtFirst);
    // The six reads of the test above less the three display names, which came from the
    // catalogue's own reading.
    EXPECT_EQ(cache.filesRead(), 3) << "two bases, the unused-words list";
}

TEST_F(WordPoolCacheFiles, FilesJustChangedAreReadAgainUntilTheySettle)
{
    // The files were written a moment ago and cannot be an hour old, so none of their stamps is
    // believed yet.
    WordPoolCache cache(std::chrono::hours(1));
    cache.pools(checkedAtFirst);
    const qsizetype read = cache.filesRead();
    cache.pools(checkedAtFirst);
    // The second call reads all six files again.
    EXPECT_EQ(cache.filesRead(), 2 * read);
}

TEST_F(WordPoolCacheFiles, BasesSharedOutBetweenCoresGiveWhatAFreshBuildGives)
{
    // Every base read or sorted again on the threads, whatever its size.
    WordPoolCache cache(std::chrono::nanoseconds(0), 0);
    for (int base = 4; base < 40; ++base) {
        QStringList lines { u"База %1"_s.arg(base) };
        // The class goes round with the number of the word, so each base has 60 words in each of
        // the five classes.
        for (int word = 0; word < 300; ++word)
            lines << u"%1слово%2_%3"_s.arg(QStringList { u"11"_s, u"12"_s, u"21"_s, u"22"_s, u"3"_s }[word % 5])
                         .arg(base)
                         .arg(word);
        folder.writeLines(u"BD/%1.txt"_s.arg(base), lines);
    }
    QStringList checked = checkedAtFirst;
    // Every third base is checked, from 4 to 37. The bases changed further down, 7, 10 and 13, are
    // among them.
    for (int base = 4; base < 40; base += 3)
        checked << u"База %1"_s.arg(base);
    expectSameAsFresh(cache, checked);
    // Sorted again, all of them.
    folder.writeLines(u"DontUsed.lst"_s, { u"слово7_1"_s, u"СЛОВО10_299"_s, u"пухлая"_s });
    expectSameAsFresh(cache, checked);
    // Read again, some of them.
    folder.writeLines(u"BD/7.txt"_s, { u"База 7"_s, u"11только"_s });
    folder.writeLines(u"BD/13.txt"_s, { u"База 13"_s, u"3иначе"_s });
    expectSameAsFresh(cache, checked);
}

TEST_F(WordPoolCacheFiles, UnreadableBaseStopsThePressLikeAFreshBuildAndIsSeenAgainWhenGone)
{
    WordPoolCache cache(std::chrono::nanoseconds(0));
    expectSameAsFresh(cache, checkedAtFirst);
    // A regular file that fails to read, whoever reads it: this process's memory, read from address 0.
    // (A link that leads nowhere is no base at all.)
    ASSERT_TRUE(QFile::link(u"/proc/self/mem"_s, folder.path(u"BD/00.txt"_s)));
    // Two broken files, so that it can be told which one is reported; threads may reach the second
    // one first.
    ASSERT_TRUE(QFile::link(u"/proc/self/mem"_s, folder.path(u"BD/01.txt"_s)));
    // The files read on several threads fail as when read one by one: the first listed is told.
    WordPoolCache sharedOut(std::chrono::nanoseconds(0), 0);
    // The filled cache, an empty cache that works on threads and the fresh build all have to give
    // the same error.
    for (const auto &collect : std::initializer_list<std::function<void()>> { [&] { cache.pools(checkedAtFirst); },
             [&] { sharedOut.pools(checkedAtFirst); }, [&] { CurseBuilder::collectWordPools(checkedAtFirst); } }) {
        try {
            collect();
            // Unlike FAIL this does not return from the test, so the remaining ways are still
            // tried.
            ADD_FAILURE() << "no error";
        } catch (const GrumbexError &error) {
            EXPECT_EQ(error.text(), u"Cannot open file "_s + folder.path(u"BD/00.txt"_s));
        }
    }
    ASSERT_TRUE(QFile::remove(folder.path(u"BD/00.txt"_s)));
    ASSERT_TRUE(QFile::remove(folder.path(u"BD/01.txt"_s)));
    // Changed together with the removal, so the cache has to recover from the error and also see a
    // new version of a file it had read before.
    folder.writeLines(u"BD/1.txt"_s, { u"Первая"_s, u"11после ошибки"_s });
    expectSameAsFresh(cache, checkedAtFirst);
}

TEST(PoolDraw, RemainingWordsAreTheListWithTheDrawnOnesRemoved)
{
    QList<std::shared_ptr<const BaseWords>> checked;
    QStringList expected;
    // Three bases, the middle one without nouns, so that the draws cross from base to base.
    for (const QStringList &lines : { QStringList { u"a"_s, u"11один"_s, u"11два"_s, u"3x"_s },
             QStringList { u"b"_s, u"3y"_s }, QStringList { u"c"_s, u"11три"_s, u"11четыре"_s, u"11пять"_s } }) {
        // Built straight from bytes as they stand in a file, with no words marked as unused, so
        // this test needs no folder.
        checked.append(std::make_shared<const BaseWords>(LineFile::join(lines), UnusedWords()));
        // The first line is the display name and is skipped. The nouns, code 11, are collected in
        // file order, which gives "один", "два", "три", "четыре", "пять".
        for (const QString &line : lines.sliced(1)) {
            if (line.startsWith(u"11"))
                expected.append(line.sliced(2));
        }
    }
    const WordPoolSet pools(checked);
    // A fixed seed, so a failing round can be repeated.
    QRandomGenerator random(1234);
    for (int round = 0; round < 50; ++round) {
        // Each round draws from the full set again, which works because a draw keeps the removed
        // words to itself.
        PoolDraw draw(pools, WordClass::MasculineNoun);
        QStringList remaining = expected;
        while (!remaining.isEmpty()) {
            ASSERT_EQ(draw.size(), remaining.size());
            const auto i = qsizetype(random.bounded(quint32(remaining.size())));
            // The index counts the words that are left, not the places in the bases. After "два"
            // is drawn from five words, index 1 means "три", which lies in the third base.
            ASSERT_EQ(draw.wordAt(i), remaining[i]);
            draw.removeAt(i);
            remaining.removeAt(i);
        }
        EXPECT_EQ(draw.size(), 0);
    }
    // After fifty rounds that emptied their draws, the set still has all its words in order.
    EXPECT_EQ(wordsOf(pools, WordClass::MasculineNoun), expected);
    EXPECT_EQ(wordsOf(pools, WordClass::Adverb), (QStringList { u"x"_s, u"y"_s }));
    // A class without words in any of the bases has size 0.
    EXPECT_EQ(pools.size(WordClass::FeminineNoun), 0);
}

} // namespace
