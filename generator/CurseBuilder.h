#pragma once

#include "generator/PoolDraw.h"
#include "generator/Random.h"

#include <QString>
#include <QStringList>

#include <array>

// The four name fields: first name, surname, patronymic, nickname.
struct PersonNames
{
    QString first;
    QString surname;
    QString patronymic;
    QString nickname;

    bool allEmpty() const;
    // The non-empty fields in the order first name, surname, patronymic, nickname.
    QStringList filled() const;
};

enum class Sex { Male, Female };

// Words to draw from: views into texts that their owner keeps alive.
using WordPool = QList<QStringView>;

// The words of the checked bases, one pool per word class, in catalogue order and file order. The
// pools point into the texts of the base files, which they keep.
struct WordPools
{
    std::array<WordPool, 5> byClass;
    QList<QString> texts;

    WordPool &nouns(Sex sex);
    WordPool &adjectives(Sex sex);
    WordPool &adverbs();
};

namespace CurseBuilder {

// The words of the checked bases, skipping every word that the unused-words list holds in any
// letter case. A checked name that no base file carries adds nothing. Reads every file afresh; the
// generator window keeps its pools in a WordPoolCache instead.
WordPools collectWordPools(const QStringList &checkedBases);

// The text of one insult from the templates of "Mask.txt": a template is drawn until one fits the
// filled name fields, then its placeholders are filled. Throws GrumbexError when the template file
// cannot be read or holds no template that fits.
QString build(const PersonNames &names, Sex sex, const SeedRule &seedRule, WordPools pools);
// The same insult drawn from pools that stay as they are: the words drawn are put aside for this
// insult only, so the pools serve the next insult whole.
QString buildFrom(const PersonNames &names, Sex sex, const SeedRule &seedRule, const WordPoolSet &pools);

// True when every name placeholder of the template ("%1" to "%4") has its name field filled.
bool MaskFitsNames(const QString &mask, const PersonNames &names);

// Every occurrence of the placeholder replaced by the value. A value that holds the placeholder
// itself is inserted once per occurrence; the placeholder inside it stays as it is.
QString ReplaceAllText(QString text, QStringView placeholder, const QString &value);

// Each occurrence of the placeholder, from left to right, replaced by a word drawn from the pool
// (the generator reseeded before each draw). A drawn word leaves the pool while others remain, so
// the last word serves every further occurrence. An empty pool leaves the text unchanged.
QString ReplaceByRandomWord(QString text, QStringView placeholder, WordPool &pool, const SeedRule &seedRule);
QString ReplaceByRandomWord(QString text, QStringView placeholder, PoolDraw &pool, const SeedRule &seedRule);

// Every word with a capital first letter and the rest in lower case: a character is raised when
// it is the first one or follows a character below code 33, and lowered otherwise.
QString CapitalizeWords(const QString &text);

} // namespace CurseBuilder
