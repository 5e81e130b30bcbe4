#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The encodings a letter's header fields and text go through on their way to the wire. All of
// them work on bytes of the program's 8-bit code page.
namespace MimeCoding {

// The charset named for those bytes in the letter.
inline constexpr char charset[] = "windows-1251";

// Quoted-printable (RFC 2045): the text's lines, split at CR LF, a lone CR or a lone LF, are
// encoded one by one and joined with CR LF; lines are kept to 76 characters by soft line breaks.
QByteArray quotedPrintable(QByteArrayView text);

// Whether a header text holds a byte of 128 or more or a control character, and so has to go as
// an encoded-word.
bool needsEncodedWord(QByteArrayView text);

// One RFC 2047 encoded-word in Q encoding naming `charset`, e.g. "=?windows-1251?Q?=CF=F0=E8?=".
// Only letters, digits and "!*+-/" stay as they are, so the word may stand in a display name too.
QByteArray encodedWord(QByteArrayView text);

// The longest encoded-word that RFC 2047 allows.
inline constexpr qsizetype maxEncodedWord = 75;

// The text as encoded-words: one encodedWord() when it is at most maxEncodedWord characters long,
// else as many words of at most that length as it takes, separated by folding white space (CR LF
// and a TAB), so that no header line grows past the limits of RFC 5322 however long the text is.
// A reader joins adjacent encoded-words without the white space between them.
QByteArray encodedWords(QByteArrayView text);

// The longest header line that RFC 5322 allows, its line end not counted.
inline constexpr qsizetype maxLineLength = 998;

// The longest stretch of plain text that may go into a header line. foldHeaderLine() breaks a line
// only at a blank, so a folded line holds at most 70 characters before the stretch that crosses
// the fold column, and stretches of up to this length keep every line well within maxLineLength.
inline constexpr qsizetype maxPlainStretch = 900;

// The longest part of a header text that foldHeaderLine() cannot break: a run without blanks, a
// part in double quotes with its quotes, or blanks that end the text.
qsizetype longestUnfoldable(QByteArrayView text);

// A subject as it goes into its header field: unchanged, or encoded-words when it needs them or
// when it holds a stretch longer than maxPlainStretch that folding could not break.
QByteArray headerText(QByteArrayView text);

// A display name as it stands before an address: always in double quotes, holding either
// encoded-words or the name itself with quotes and backslashes escaped. Text in quotes is never
// folded, so a name whose quoted form is longer than maxPlainStretch goes as encoded-words too.
QByteArray quotedDisplayName(QByteArrayView name);

// An address with every control character (CR and LF among them) removed, so that it can never
// end a header line or an SMTP command early.
QByteArray withoutControls(QByteArrayView address);

// A header line (without its line end) folded where it has grown past 70 characters: at the next
// blank outside double quotes, which is replaced by CR LF and a TAB. Folds already in the line
// (those between encoded-words) start a new line for this count.
QByteArray foldHeaderLine(QByteArrayView line);

} // namespace MimeCoding
