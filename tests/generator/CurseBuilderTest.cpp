/*
 * Checks how an insult is put together, from the small text helpers up to whole insults. The first
 * tests call the static helpers of CurseBuilder directly with word lists held in memory. The
 * fixture tests write templates, word bases and the list of unused words into a TestFolder,
 * collect the pools of the checked bases and pass them to build with names, a sex and a seed rule.
 * Where the seed is left open, the expected text is the same for each possible draw or the
 * comparison ignores order; exact draws are checked from a birth date.
 */
#include "generator/CurseBuilder.h"
#include "QtPrinters.h"
#include "TestFolder.h"
#include "platform/GrumbexError.h"

#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The seed is this value rounded, so draws under this rule start from 37517.
const SeedRule firstBirthDate { true, 37516.58816875 };

// A pool drawing from the words of the list, which must outlive it.
WordPool poolOf(const QStringList &words)
{
    return WordPool(words.cbegin(), words.cend());
}

// Copies the views into strings of their own, so that a failed comparison can print them and the
// result does not depend on the pool's source.
QStringList wordsOf(const WordPool &pool)
{
    QStringList words;
    for (const QStringView word : pool)
        words.append(word.toString());
    return words;
}

QByteArray shippedFile(const QString &name)
{
    QFile file(QStringLiteral(GRUMBEX_DATA_DIR "/") + name);
    // Throwing ends the test here; an empty result would show up later as a puzzling difference
    // between insults.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing data file");
    return file.readAll();
}

TEST(CapitalizeWords, RaisesWordStartsAndLowersTheRest)
{
    // A word starts at the beginning of the text or after white space: space, tab and line break
    // all count. A hyphen, a comma or a placeholder does not start one, so "Жопа-С" becomes
    // "Жопа-с" and "a,b" becomes "A,b", while "- СОСИСКА" gives "- Сосиска" because of the space.
    const struct
    {
        QString in;
        QString out;
    } cases[] = {
        { u""_s, u""_s },
        { u"вася - СОСИСКА"_s, u"Вася - Сосиска"_s },
        { u"Жопа-С"_s, u"Жопа-с"_s },
        { u"ёжик\tЁЖИК\r\nhello WORLD"_s, u"Ёжик\tЁжик\r\nHello World"_s },
        { u"%0, ТЫ"_s, u"%0, Ты"_s },
        { u"  two"_s, u"  Two"_s },
        { u"a,b"_s, u"A,b"_s },
    };
    for (const auto &c : cases)
        EXPECT_EQ(CurseBuilder::CapitalizeWords(c.in), c.out);
}

TEST(MaskFitsNames, NamePlaceholdersNeedTheirFields)
{
    // The fields stand in the order of %1 to %4, so here %4 alone has a value. %0 fits as soon as
    // one of the names is filled, and %5 to %7 ask nothing of the names.
    const PersonNames onlyNickname { u""_s, u""_s, u""_s, u"Кабан"_s };
    EXPECT_TRUE(CurseBuilder::MaskFitsNames(u"%0 - %5 %6 %7"_s, onlyNickname));
    EXPECT_TRUE(CurseBuilder::MaskFitsNames(u"%4 - %5"_s, onlyNickname));
    // One filled placeholder is not enough: %4 has its name, but %1 has none, and the whole
    // template is refused.
    EXPECT_FALSE(CurseBuilder::MaskFitsNames(u"%1 %4"_s, onlyNickname));
    EXPECT_FALSE(CurseBuilder::MaskFitsNames(u"%2"_s, onlyNickname));
    EXPECT_FALSE(CurseBuilder::MaskFitsNames(u"%3"_s, onlyNickname));
    EXPECT_TRUE(CurseBuilder::MaskFitsNames(u"%1 %2 %3 %4"_s, { u"a"_s, u"b"_s, u"c"_s, u"d"_s }));
    EXPECT_TRUE(CurseBuilder::MaskFitsNames(u""_s, {}));
    // Neither %8 nor a doubled percent sign stands for a name, so they fit even when all the names
    // are empty.
    EXPECT_TRUE(CurseBuilder::MaskFitsNames(u"%8 %%"_s, {}));
}

TEST(ReplaceAllText, ReplacesEveryOccurrence)
{
    EXPECT_EQ(CurseBuilder::ReplaceAllText(u"%1, %1!"_s, u"%1", u"Вася"_s), u"Вася, Вася!"_s);
    EXPECT_EQ(CurseBuilder::ReplaceAllText(u"%1%1"_s, u"%1", u""_s), u""_s);
    // A doubled percent sign is no escape: in "%%1" the second sign and the digit are the
    // placeholder, and the first sign stays, which gives "%x".
    EXPECT_EQ(CurseBuilder::ReplaceAllText(u"%2 %%1 %8"_s, u"%1", u"x"_s), u"%2 %x %8"_s);
}

TEST(ReplaceAllText, ValueHoldingItsOwnPlaceholderIsInsertedOncePerOccurrence)
{
    // The search goes on behind the inserted value. If it looked at the new text again, a value
    // such as "<%1>" would grow without end.
    EXPECT_EQ(CurseBuilder::ReplaceAllText(u"%1 и %1"_s, u"%1", u"<%1>"_s), u"<%1> и <%1>"_s);
    EXPECT_EQ(CurseBuilder::ReplaceAllText(u"%1"_s, u"%1", u"%1%1"_s), u"%1%1"_s);
}

TEST(ReplaceByRandomWord, EachWordOnceWhileOthersRemain)
{
    const QStringList words { u"один"_s, u"два"_s, u"три"_s };
    WordPool pool = poolOf(words);
    const QString text = CurseBuilder::ReplaceByRandomWord(u"%5 %5 %5"_s, u"%5", pool, SeedRule {});
    const QStringList drawn = text.split(u' ');
    // Compared as sets, because the seed rule does not fix the order here; three different words
    // in three places prove that none was drawn twice.
    EXPECT_EQ(QSet<QString>(drawn.begin(), drawn.end()), (QSet<QString> { u"один"_s, u"два"_s, u"три"_s }));
    // The pool is changed by the call. It shrinks from 3 to 2 to 1, and the last word stays in it
    // to serve further placeholders.
    EXPECT_EQ(pool.size(), 1);
}

TEST(ReplaceByRandomWord, LastWordServesEveryFurtherOccurrence)
{
    const QStringList words { u"хрюк"_s };
    WordPool pool = poolOf(words);
    EXPECT_EQ(CurseBuilder::ReplaceByRandomWord(u"%5, %5 и %5"_s, u"%5", pool, SeedRule {}), u"хрюк, хрюк и хрюк"_s);
    // With no word to draw, the placeholder is left in the text, and the loop over the occurrences
    // still has to end.
    WordPool empty;
    EXPECT_EQ(CurseBuilder::ReplaceByRandomWord(u"%7 %6"_s, u"%7", empty, SeedRule {}), u"%7 %6"_s);
}

TEST(ReplaceByRandomWord, BirthDateIndexDependsOnlyOnThePoolSize)
{
    // Every draw starts from the same seed, so with n words left the index is floor(s * n / 2^32).
    const quint32 s = 37517u * 134775813u + 1u;
    // With the words "0" to "9", s is 1207668930, about 0.281 of 2^32. The index is 2 for ten
    // words (2.81), 2 for nine (2.53) and 2 for eight (2.25), so the words drawn are "2", "3" and
    // "4", each taken out before the next draw.
    QStringList words;
    for (int i = 0; i < 10; ++i)
        words.append(QString::number(i));
    WordPool pool = poolOf(words);
    QStringList expected = words;
    QStringList expectedWords;
    // The product is formed in 64 bits; in 32 bits its upper half, which is the index, would be
    // lost.
    for (int k = 0; k < 3; ++k)
        expectedWords.append(
            expected.takeAt(static_cast<qsizetype>((static_cast<quint64>(s) * expected.size()) >> 32)));
    EXPECT_EQ(CurseBuilder::ReplaceByRandomWord(u"%5 %5 %5"_s, u"%5", pool, firstBirthDate), expectedWords.join(u' '));
}

TEST(ReplaceByRandomWord, WordHoldingThePlaceholderEnds)
{
    // The word brings its own %5 into the text. The result shows that it is passed over and that
    // only the two placeholders of the template are filled.
    const QStringList words { u"%5-ище"_s };
    WordPool pool = poolOf(words);
    EXPECT_EQ(CurseBuilder::ReplaceByRandomWord(u"%5 и %5"_s, u"%5", pool, SeedRule {}), u"%5-ище и %5-ище"_s);
}

// Gives each test a folder of its own for the files that the builder reads. The builder is handed
// no path, so the folder must exist before the first call, which the member sees to.
class CurseBuilderFiles : public testing::Test
{
protected:
    TestFolder folder;

    QString buildWith(const QStringList &templates, const PersonNames &names, Sex sex, const SeedRule &rule,
        const QStringList &checked = { u"Тест"_s })
    {
        // Writes the templates anew at each call, so one test can build with several sets of them.
        // The bases are not written here: a test writes them beforehand, with the name in checked
        // as the first line of one.
        folder.writeLines(u"Mask.txt"_s, templates);
        return CurseBuilder::build(names, sex, rule, CurseBuilder::collectWordPools(checked));
    }
};

TEST_F(CurseBuilderFiles, PoolsFollowCatalogueOrderAndSkipUnusedWordsInAnyCase)
{
    // The first line is the display name; each later line starts with the code of its class: 11
    // goes to byClass[0], 12 to [1], 21 to [2], 22 to [3] and 3 to [4]. The empty line and the
    // unknown code 13 land in no pool.
    folder.writeLines(
        u"BD/1.txt"_s, { u"Первая"_s, u"11хрюк"_s, u"3мрачно"_s, u"12жопа"_s, u"11Скунс"_s, u""_s, u"13x"_s });
    folder.writeLines(u"BD/2.txt"_s, { u"Вторая"_s, u"11хрюк"_s, u"21пухлый"_s, u"3"_s });
    folder.writeLines(u"DontUsed.lst"_s, { u"СКУНС"_s, u"ПуХлЫй"_s });

    // The bases are given in the opposite order to their file names, with a name that no file has
    // in between; that name is skipped without an error.
    const WordPools pools = CurseBuilder::collectWordPools({ u"Вторая"_s, u"Нет такой"_s, u"Первая"_s });
    // The word stands in both bases and is kept twice, which doubles its chance of being drawn.
    // "Скунс" is gone, although the unused list spells it in capitals.
    EXPECT_EQ(wordsOf(pools.byClass[0]), (QStringList { u"хрюк"_s, u"хрюк"_s }));
    EXPECT_EQ(wordsOf(pools.byClass[1]), QStringList { u"жопа"_s });
    EXPECT_TRUE(pools.byClass[2].isEmpty());
    EXPECT_TRUE(pools.byClass[3].isEmpty());
    // A bare "3" is a word of its class with empty text. It comes first because its base was named
    // first in the checked list.
    EXPECT_EQ(wordsOf(pools.byClass[4]), (QStringList { u""_s, u"мрачно"_s }));
}

TEST_F(CurseBuilderFiles, UnreadableBaseFileStopsTheInsult)
{
    // The checked base itself can be read. The call fails all the same on another file of the
    // folder, and the error names that file.
    folder.writeLines(u"BD/1.txt"_s, { u"Тест"_s, u"11хрюк"_s });
    // A regular file that fails to read, whoever reads it: this process's memory, read from address 0.
    // (A link that leads nowhere is no base at all.)
    ASSERT_TRUE(QFile::link(u"/proc/self/mem"_s, folder.path(u"BD/0.txt"_s)));
    try {
        CurseBuilder::collectWordPools({ u"Тест"_s });
        FAIL() << "no error";
    } catch (const GrumbexError &error) {
        EXPECT_EQ(error.text(), u"Cannot open file "_s + folder.path(u"BD/0.txt"_s));
    }
}

TEST_F(CurseBuilderFiles, NamesFillTheirPlaceholdersAndDistinctNamesFillPercentZero)
{
    folder.writeLines(
        u"BD/1.txt"_s, { u"Тест"_s, u"11хрюк"_s, u"12жопа"_s, u"21пухлый"_s, u"22пухлая"_s, u"3мрачно"_s });
    // Each pool below holds one word, so the text is fixed whatever the seed. The sex picks the
    // pools for %5 and %6: 11 and 21 for a man, 12 and 22 for a woman; %7 has a single pool for
    // both.
    const PersonNames names { u"Вася"_s, u"Пупкин"_s, u""_s, u""_s };
    EXPECT_EQ(
        buildWith({ u"%1 %2: %6 %5, %7"_s }, names, Sex::Male, SeedRule {}), u"Вася Пупкин: пухлый хрюк, мрачно"_s);
    EXPECT_EQ(buildWith({ u"%6 %5"_s }, names, Sex::Female, SeedRule {}), u"пухлая жопа"_s);

    // The two filled names are used once each. Which comes first depends on the seed, so both
    // orders are accepted.
    const QString both = buildWith({ u"%0 и %0"_s }, names, Sex::Male, SeedRule {});
    EXPECT_TRUE(both == u"Вася и Пупкин"_s || both == u"Пупкин и Вася"_s) << both.toStdString();
}

TEST_F(CurseBuilderFiles, OnlyTemplatesThatFitTheFilledNamesAreDrawn)
{
    folder.writeLines(u"BD/1.txt"_s, { u"Тест"_s, u"11хрюк"_s });
    const PersonNames onlyNickname { u""_s, u""_s, u""_s, u"Кабан"_s };
    // With the nickname alone, "%0 - %5" is the one template of the five that fits; the last one
    // holds %4 but also needs the three empty names.
    const QStringList templates { u"%1 - %5"_s, u"%2 - %5"_s, u"%3"_s, u"%0 - %5"_s, u"%1%2%3%4"_s };
    // Two hundred seeds spread the first draw over the list, so that unsuitable templates are hit
    // and have to be passed over.
    for (int day = 0; day < 200; ++day)
        EXPECT_EQ(buildWith(templates, onlyNickname, Sex::Male, SeedRule { true, double(day) }), u"Кабан - хрюк"_s);
}

TEST_F(CurseBuilderFiles, EmptyPoolLeavesItsPlaceholder)
{
    folder.writeLines(u"BD/1.txt"_s, { u"Тест"_s, u"11хрюк"_s });
    // The base has neither adjectives nor adverbs. %5 is filled and %7 stays as it is, without an
    // error.
    EXPECT_EQ(buildWith({ u"%0 - %5 %7"_s }, { u"ты"_s, {}, {}, {} }, Sex::Male, SeedRule {}), u"ты - хрюк %7"_s);
    // An empty line is a template like others and gives an empty insult, unlike a file without
    // lines, which is an error.
    EXPECT_EQ(buildWith({ u""_s }, { u"ты"_s, {}, {}, {} }, Sex::Male, SeedRule {}), u""_s);
}

TEST_F(CurseBuilderFiles, NameHoldingItsOwnPlaceholderDoesNotLoop)
{
    folder.writeLines(u"BD/1.txt"_s, { u"Тест"_s, u"11%5"_s });
    // Names and word all look like placeholders. Each is put in once and then left alone, so even
    // the %0 that arrives with the first name stays as plain text.
    const PersonNames names { u"%1%0"_s, u""_s, u""_s, u"%4"_s };
    const QString insult = buildWith({ u"%1 %4 %5 %5"_s }, names, Sex::Male, SeedRule {});
    EXPECT_EQ(insult, u"%1%0 %4 %5 %5"_s);
}

TEST_F(CurseBuilderFiles, NoTemplateThatFitsIsAClearError)
{
    folder.writeLines(u"BD/1.txt"_s, { u"Тест"_s, u"11хрюк"_s });
    const PersonNames onlyFirst { u"Вася"_s, u""_s, u""_s, u""_s };
    // One template needs the second name and the other the fourth, so neither can be drawn; the
    // search has to end in an error and not go on for ever.
    EXPECT_THROW(buildWith({ u"%2 - %5"_s, u"%4"_s }, onlyFirst, Sex::Male, SeedRule {}), GrumbexError);
    try {
        buildWith({}, onlyFirst, Sex::Male, SeedRule {});
        FAIL() << "no error for an empty template file";
    } catch (const GrumbexError &error) {
        EXPECT_TRUE(error.text().contains(u"Mask.txt"_s)) << error.text().toStdString();
    }
}

TEST_F(CurseBuilderFiles, MissingTemplateFileCannotBeOpened)
{
    try {
        // The fixture writes no template file here. The pools are passed empty, so no base is read
        // and the error can come from the templates alone.
        CurseBuilder::build({ u"ты"_s, {}, {}, {} }, Sex::Male, SeedRule {}, {});
        FAIL() << "no error";
    } catch (const GrumbexError &error) {
        EXPECT_EQ(error.text(), u"Cannot open file "_s + folder.path(u"Mask.txt"_s));
    }
}

TEST_F(CurseBuilderFiles, BirthDateModeGivesTheSameInsultOnEveryMachine)
{
    // Uses the shipped data byte for byte, because the draws depend on the number of templates and
    // on the size and order of the pools. Adding or removing a line in these files can change the
    // insults expected below.
    folder.writeBytes(u"Mask.txt"_s, shippedFile(u"Mask.txt"_s));
    folder.writeBytes(u"BD/1.txt"_s, shippedFile(u"BD/1.txt"_s));
    const QStringList checked { u"Прикольные"_s };
    const auto insult = [&](const PersonNames &names, Sex sex, double day) {
        return CurseBuilder::build(names, sex, SeedRule { true, day }, CurseBuilder::collectWordPools(checked));
    };
    // From 37517 the template draws 17 and 43 do not fit a first name alone; the draw goes on.
    EXPECT_EQ(insult({ u"Вася"_s, {}, {}, {} }, Sex::Male, 37516.58816875),
        u"кровавый повелитель дерьма ты Вася, и дурацкий скунс"_s);
    EXPECT_EQ(insult({ u"Маша"_s, u"Иванова"_s, {}, {} }, Sex::Female, 37516.58816875),
        u"блудная обезьяна ты Иванова Маша"_s);
    // Rounds to the seed 40000.
    EXPECT_EQ(insult({ {}, {}, {}, u"Кабан"_s }, Sex::Male, 39999.58816875), u"Кабан - хрюк полножопый"_s);
    // Two calls in a row agree although the first has moved the random state on, so each insult
    // starts from the seed of its date.
    EXPECT_EQ(insult({ u"Вася"_s, {}, {}, {} }, Sex::Male, 37516.58816875),
        insult({ u"Вася"_s, {}, {}, {} }, Sex::Male, 37516.58816875));
}

} // namespace
