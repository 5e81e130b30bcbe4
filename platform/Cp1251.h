#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The program's text files are 8-bit text in the Windows Cyrillic code page.
namespace Cp1251 {
QString decode(QByteArrayView bytes);
// Every character that the code page lacks becomes one "?", a pair of surrogates (one character
// beyond the Basic Multilingual Plane) included, as the system's own conversion does.
QByteArray encode(QStringView text);

// The first character of the text that the code page cannot hold: a pair of surrogates counts as
// one character, a lone surrogate as one that cannot be held. No value when encode() keeps the
// whole text.
std::optional<char32_t> firstUnencodable(QStringView text);

// A character as a message names it: in guillemets with its code point, e.g. "«é» (U+00E9)"; only
// the code point for a character that cannot be shown (a control, a lone surrogate).
QString characterName(char32_t c);
} // namespace Cp1251
