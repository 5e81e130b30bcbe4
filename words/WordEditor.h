#pragma once

#include "words/LineBytes.h"
#include "words/WordLine.h"

#include <QString>
#include <QStringList>

// The commands of the word base editor on the files themselves: each reads what it needs when it
// runs, changes it and writes it back whole, once, before it returns; a command that changes
// nothing writes nothing. A file that a NUL hides in part is never written. Failures are
// GrumbexErrors with the text shown.
//
// A command holds the file's lock (FileLock) from its read to its write, so that two copies of the
// program changing one file at once never lose each other's change: the later one reads the result
// of the earlier. One that waits for the lock too long throws FileLock::BusyError and changes
// nothing.
namespace WordEditor {

// The pseudo name under which the editor shows the unused-words list.
inline constexpr char16_t unusedWordsName[] = u"?DONTUSED?";

QString unusedWordsPath();

// The file of a base by its display name; throws when no base file carries that name any more.
QString baseFile(const QString &displayName);

// Whether a file that a command is about to change may be missing: the unused-words list reads as
// empty then and is created when written.
enum class Missing { Fails, IsEmpty };

// Reads the file as a command that changes it needs it; throws when a NUL hides part of it.
LineBytes readForChange(const QString &path, Missing missing);

// Appends the line to the file unless it holds a line equal to it without regard to case (every
// line counts); the file is written only when the line is appended. The line must be one line of
// the code page's characters (see LineText).
LineFileEdit appendLine(const QString &path, const QString &line, Missing missing);

// Deletes the first line from the index `from` on that equals the text without regard to case and
// writes the file back. Throws when no such line is in the file any more; nothing is written.
LineFileEdit deleteLine(const QString &path, const QString &text, qsizetype from, Missing missing);

// Deletes the first word line (after the display name) equal to code + word without regard to case.
LineFileEdit deleteWord(const QString &path, WordClass wordClass, const QString &word);

// Deletes the first line of the unused-words list equal to the word, the same way.
LineFileEdit deleteUnusedWord(const QString &word);

// Puts the word on the unused-words list unless it is there in any letter case; the list is created
// when it is missing.
LineFileEdit addUnusedWord(const QString &word);

// Creates "BD/<n>.txt" with the lowest free n from 0, holding only the display name; gives its path.
QString createBase(const QString &displayName);

// Deletes the file of a base; throws when it cannot be deleted.
void deleteBase(const QString &path);

// Whether any of the bases (by display name, in order) holds the word in any class, compared
// in lower case. Codes that begin with "1" or "2" take the word from the third character. The
// bases are looked at as bytes, a word decoded only when its length matches.
bool anyBaseHolds(const QStringList &displayNames, const QString &word);

} // namespace WordEditor
