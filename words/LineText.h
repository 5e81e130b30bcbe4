#pragma once

#include <QString>

// What a text typed by the user must be to stand as one line of a line file: no line break of any
// kind (CR, LF, VT, FF, NEL, the line and paragraph separators), no NUL, which would hide the lines
// after it, and only characters of the Windows Cyrillic code page, which are written as one byte
// each and read back as they were.
namespace LineText {

// What the text is, for the messages: a word (of a base or of the unused-words list) or a base's
// display name.
enum class Subject { Word, BaseName };

// Throws GrumbexError with a message for the user when the text cannot stand as one line.
void requireOneLine(QStringView text, Subject subject);

} // namespace LineText
