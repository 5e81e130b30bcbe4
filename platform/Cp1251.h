#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

// The program's text files are 8-bit text in the Windows Cyrillic code page.
namespace Cp1251 {
QString decode(QByteArrayView bytes);
// Every character that the code page lacks becomes one "?", a pair of surrogates (one character
// beyond the Basic Multilingual Plane) included, as the system's own conversion does.
QByteArray encode(QStringView text);

// Whether every byte decodes into a character that encode() turns back into the same byte, so
// that lines of these bytes are written back as they were read.
bool encodesBack(QByteArrayView bytes);

// The first character of the text that the code page cannot hold: a pair of surrogates counts as
// one character, a lone surrogate as one that cannot be held. No value when encode() keeps the
// whole text.
std::optional<char32_t> firstUnencodable(QStringView text);

// A character as a message names it: in guillemets with its code point, e.g. "«é» (U+00E9)"; only
// the code point for a character that cannot be shown (a control, a lone surrogate).
QString characterName(char32_t c);

// The character of each byte: the code page is one byte per character without state, so a text
// decodes character by character through this table.
const std::array<char16_t, 256> &table();
inline char16_t charOf(char byte)
{
    return table()[static_cast<unsigned char>(byte)];
}
} // namespace Cp1251
