/*
 * Builds an insult from a random template, filling "%0" to "%4" with the person's names and then
 * "%5" to "%7" with nouns, adjectives and adverbs. The words come either from pools collected from
 * the checked bases, which the call gets by value, or from draws over a ready pool set. Both ways
 * share one replacement loop. The order of the steps counts, because a placeholder brought in by
 * inserted text is filled only by the steps still to come.
 */
#include "generator/CurseBuilder.h"

#include "platform/GrumbexError.h"
#include "platform/ProgramFolder.h"
#include "platform/TextCompare.h"
#include "words/BaseFiles.h"
#include "words/LineFile.h"
#include "words/WordLine.h"

using namespace Qt::Literals::StringLiterals;

bool PersonNames::allEmpty() const
{
    return first.isEmpty() && surname.isEmpty() && patronymic.isEmpty() && nickname.isEmpty();
}

QStringList PersonNames::filled() const
{
    QStringList result;
    for (const QString *name : { &first, &surname, &patronymic, &nickname }) {
        // Only a zero-length name is left out; one made of spaces counts as filled.
        if (!name->isEmpty())
            result.append(*name);
    }
    return result;
}

// The reference leads into byClass itself, so words removed through it are gone from these pools.
WordPool &WordPools::nouns(Sex sex)
{
    return byClass[static_cast<size_t>(sex == Sex::Male ? WordClass::MasculineNoun : WordClass::FeminineNoun)];
}

WordPool &WordPools::adjectives(Sex sex)
{
    return byClass[static_cast<size_t>(
        sex == Sex::Male ? WordClass::MasculineAdjective : WordClass::FeminineAdjective)];
}

WordPool &WordPools::adverbs()
{
    return byClass[static_cast<size_t>(WordClass::Adverb)];
}

namespace CurseBuilder {

namespace {

// Replaces occurrences one after the other. The search for the next occurrence starts again at the
// beginning of the text, so placeholders formed by the inserted text are filled too, but never
// inside (or before) an inserted text that holds the placeholder itself: that text is kept whole,
// which is what makes the replacement end.
template<typename NextValue>
QString replaceEach(QString text, QStringView placeholder, NextValue nextValue)
{
    qsizetype searchFrom = 0;
    while (true) {
        const qsizetype at = text.indexOf(placeholder, searchFrom);
        if (at < 0)
            return text;
        const QString value = nextValue();
        text.replace(at, placeholder.size(), value);
        // Putting "a%1" for "%1" in "%1 %1" gives "a%1 %1" and moves the start to 3; the next hit
        // at 4 gives "a%1 a%1" and the search ends. From 0 it would find the inserted "%1" again
        // without end.
        if (value.contains(placeholder))
            searchFrom = at + value.size();
    }
}

// A template drawn from "Mask.txt" until one fits the filled name fields, with "%0" to "%4" filled.
QString withNames(const PersonNames &names, const SeedRule &seedRule)
{
    const QString maskPath = ProgramFolder::resolve(u"Mask.txt"_s);
    const QStringList templates = LineFile::load(maskPath);
    if (templates.isEmpty())
        throw GrumbexError(u"В файле шаблонов %1 нет ни одного шаблона ругательства."_s.arg(maskPath));
    // The drawing loop below ends only on a fitting template, so there must be at least one before
    // it starts.
    const bool anyFits = std::any_of(
        templates.cbegin(), templates.cend(), [&names](const QString &mask) { return MaskFitsNames(mask, names); });
    if (!anyFits) {
        throw GrumbexError(u"В файле шаблонов %1 нет ни одного шаблона ругательства, подходящего к заполненным "
                           u"именам. Заполните другие поля имени."_s.arg(maskPath));
    }

    // Reseeds once before the loop, not before each draw: a rule that set the same seed again
    // would repeat the same unfit draw forever.
    seedRule.reseed();
    QString insult;
    do {
        insult = templates[RandomBelow(static_cast<quint32>(templates.size()))];
    } while (!MaskFitsNames(insult, names));

    const QStringList filledNames = names.filled();
    // The pool holds views into the strings of filledNames, which therefore has to outlive it.
    WordPool namesPool(filledNames.cbegin(), filledNames.cend());
    insult = ReplaceByRandomWord(insult, u"%0", namesPool, seedRule);
    // A first name holding "%2" gets the surname there in the next step, while a surname put in
    // for "%2" keeps a "%1" of its own.
    insult = ReplaceAllText(insult, u"%1", names.first);
    insult = ReplaceAllText(insult, u"%2", names.surname);
    insult = ReplaceAllText(insult, u"%3", names.patronymic);
    return ReplaceAllText(insult, u"%4", names.nickname);
}

// Each occurrence replaced by a word drawn from the pool, which the drawn word leaves while others
// remain. The pool is a list of words (size(), a word at an index, removeAt()).
template<typename Pool, typename WordAt>
QString replaceByRandomWord(QString text, QStringView placeholder, Pool &pool, const SeedRule &seedRule, WordAt wordAt)
{
    // With no words the placeholder stays in the text, and RandomBelow() is not asked for a number
    // below 0.
    if (pool.size() == 0)
        return text;
    return replaceEach(std::move(text), placeholder, [&pool, &seedRule, &wordAt] {
        seedRule.reseed();
        const qsizetype i = RandomBelow(static_cast<quint32>(pool.size()));
        // The word is taken before removeAt(), after which i would mean another word. With three
        // words and five places, the first two draws remove one word each, and the last word fills
        // places three to five.
        QString word = wordAt(pool, i);
        if (pool.size() > 1)
            pool.removeAt(i);
        return word;
    });
}

} // namespace

WordPools collectWordPools(const QStringList &checkedBases)
{
    TextCompare::FoldedSet unused;
    for (const QString &word : LineFile::loadIfExists(ProgramFolder::resolve(u"DontUsed.lst"_s)))
        unused.insert(word);

    WordPools pools;
    const BaseFiles::Index index;
    for (const QString &name : checkedBases) {
        const QString path = index.fileOf(name);
        // A checked name for which the index gives no file adds no words and does not stop the
        // others.
        if (path.isEmpty())
            continue;
        // The words stay where the file's text holds them: no copy of each word.
        const QString &text = pools.texts.emplaceBack(LineFile::loadText(path));
        const QList<QStringView> lines = LineFile::lineViews(text);
        // Starts at 1, so the first line of a base is never taken for a word.
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const std::optional<WordClass> wordClass = WordLines::classOf(lines[i]);
            if (!wordClass)
                continue;
            // sliced() needs a start within the line, so classOf() may accept only lines long
            // enough for their class.
            const QStringView word = lines[i].sliced(WordLines::wordStart(*wordClass));
            if (!unused.isEmpty() && unused.contains(word))
                continue;
            // The views point into pools.texts, whose strings must stay unchanged while the words
            // are in use. A word found in two bases is added twice and is so much likelier to be
            // drawn.
            pools.byClass[static_cast<size_t>(*wordClass)].append(word);
        }
    }
    return pools;
}

// The pools are taken by value because drawing removes words from them; a caller that passes a
// copy keeps its own whole.
QString build(const PersonNames &names, Sex sex, const SeedRule &seedRule, WordPools pools)
{
    QString insult = withNames(names, seedRule);
    insult = ReplaceByRandomWord(insult, u"%5", pools.nouns(sex), seedRule);
    insult = ReplaceByRandomWord(insult, u"%6", pools.adjectives(sex), seedRule);
    insult = ReplaceByRandomWord(insult, u"%7", pools.adverbs(), seedRule);
    return insult;
}

QString buildFrom(const PersonNames &names, Sex sex, const SeedRule &seedRule, const WordPoolSet &pools)
{
    // This choice of classes repeats that of nouns() and adjectives() and must change together
    // with them.
    const bool male = sex == Sex::Male;
    PoolDraw nouns(pools, male ? WordClass::MasculineNoun : WordClass::FeminineNoun);
    PoolDraw adjectives(pools, male ? WordClass::MasculineAdjective : WordClass::FeminineAdjective);
    PoolDraw adverbs(pools, WordClass::Adverb);
    QString insult = withNames(names, seedRule);
    insult = ReplaceByRandomWord(insult, u"%5", nouns, seedRule);
    insult = ReplaceByRandomWord(insult, u"%6", adjectives, seedRule);
    insult = ReplaceByRandomWord(insult, u"%7", adverbs, seedRule);
    return insult;
}

// A mask "%1 %3" does not fit when only the first name is filled, while "%1 %5" does. "%0" and the
// word placeholders set no condition.
bool MaskFitsNames(const QString &mask, const PersonNames &names)
{
    return !((mask.contains(u"%1") && names.first.isEmpty()) || (mask.contains(u"%2") && names.surname.isEmpty())
        || (mask.contains(u"%3") && names.patronymic.isEmpty()) || (mask.contains(u"%4") && names.nickname.isEmpty()));
}

QString ReplaceAllText(QString text, QStringView placeholder, const QString &value)
{
    return replaceEach(std::move(text), placeholder, [&value] { return value; });
}

QString ReplaceByRandomWord(QString text, QStringView placeholder, WordPool &pool, const SeedRule &seedRule)
{
    return replaceByRandomWord(std::move(text), placeholder, pool, seedRule,
        [](const WordPool &words, qsizetype i) { return words[i].toString(); });
}

QString ReplaceByRandomWord(QString text, QStringView placeholder, PoolDraw &pool, const SeedRule &seedRule)
{
    return replaceByRandomWord(std::move(text), placeholder, pool, seedRule,
        [](const PoolDraw &words, qsizetype i) { return words.wordAt(i); });
}

QString CapitalizeWords(const QString &text)
{
    QString result = text;
    for (qsizetype i = 0; i < result.size(); ++i) {
        // Codes below 33 are the space and the control characters. A hyphen starts no word:
        // "anna-MARIA lee" becomes "Anna-maria Lee".
        const bool wordStart = i == 0 || result[i - 1].unicode() < 33;
        result[i] = wordStart ? result[i].toUpper() : result[i].toLower();
    }
    return result;
}

} // namespace CurseBuilder
