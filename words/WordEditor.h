#pragma once

#include "words/WordLine.h"

#include <QString>
#include <QStringList>

// The commands of the word base editor on the files themselves: each loads what it needs, changes
// it and writes it back whole before it returns. Failures are GrumbexErrors with the text shown.
namespace WordEditor {

// The pseudo name under which the editor shows the unused-words list.
inline constexpr char16_t unusedWordsName[] = u"?DONTUSED?";

QString unusedWordsPath();

// The words of one class of a base's lines, in file order (the display name line never counts).
QStringList wordsOfClass(const QStringList &lines, WordClass wordClass);

// The file of a base by its display name; throws when no base file carries that name any more.
QString baseFile(const QString &displayName);

// Appends the line unless the list already holds it without regard to case; false for a duplicate.
bool appendUnlessHeld(QStringList &lines, const QString &line);

// Index of the first line from `from` on that equals the text without regard to case, or -1.
qsizetype indexOfLine(const QStringList &lines, const QString &text, qsizetype from = 0);

// Deletes the first word line (after the display name) equal to code + word without regard to case
// and writes the base back. Throws when no such line is in the file any more; nothing is written.
void deleteWord(const QString &path, WordClass wordClass, const QString &word);

// Deletes the first line of the unused-words list equal to the word, the same way.
void deleteUnusedWord(const QString &word);

// Puts the word on the unused-words list unless it is there in any letter case; the list is
// written back (and created) in any case.
void addUnusedWord(const QString &word);

// Creates "BD/<n>.txt" with the lowest free n from 0, holding only the display name; gives its path.
QString createBase(const QString &displayName);

// Whether any of the bases (by display name, in order) holds the word in any class, compared
// in lower case. Codes that begin with "1" or "2" take the word from the third character.
bool anyBaseHolds(const QStringList &displayNames, const QString &word);

} // namespace WordEditor
