#pragma once

#include <QByteArray>
#include <QString>

#include <array>

// The program's text files are 8-bit text in the Windows Cyrillic code page.
namespace Cp1251 {
QString decode(QByteArrayView bytes);
QByteArray encode(QStringView text);

// The character of each byte: the code page is one byte per character without state, so a text
// decodes character by character through this table.
const std::array<char16_t, 256> &table();
inline char16_t charOf(char byte)
{
    return table()[static_cast<unsigned char>(byte)];
}
} // namespace Cp1251
