#include "platform/Cp1251.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace Cp1251 {

namespace {

std::array<char16_t, 256> makeTable()
{
    std::array<char16_t, 256> table {};
    for (int byte = 0; byte < 256; ++byte) {
        QStringDecoder decoder("windows-1251");
        const QString character = decoder.decode(QByteArray(1, static_cast<char>(byte)));
        table[static_cast<size_t>(byte)]
            = character.size() == 1 ? character[0].unicode() : char16_t(QChar::ReplacementCharacter);
    }
    return table;
}

} // namespace

const std::array<char16_t, 256> &table()
{
    static const std::array<char16_t, 256> decoded = makeTable();
    return decoded;
}

QString decode(QByteArrayView bytes)
{
    const std::array<char16_t, 256> &chars = table();
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (const char byte : bytes)
        *out++ = chars[static_cast<unsigned char>(byte)];
    return text;
}

QByteArray encode(QStringView text)
{
    QStringEncoder encoder("windows-1251");
    return encoder.encode(text);
}

} // namespace Cp1251
