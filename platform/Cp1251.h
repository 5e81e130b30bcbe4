#pragma once

#include <QByteArray>
#include <QString>

// The program's text files are 8-bit text in the Windows Cyrillic code page.
namespace Cp1251 {
QString decode(QByteArrayView bytes);
QByteArray encode(QStringView text);
} // namespace Cp1251
