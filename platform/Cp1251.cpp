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

// The byte of each character that the code page encodes as one byte and decodes back to the same
// character; 0 for every other character (NUL itself is written as it is).
struct EncodeTable
{
    std::array<char, 65536> byteOf {};
};

const EncodeTable &encodeTable()
{
    static const EncodeTable table = [] {
        EncodeTable made;
        for (int byte = 1; byte < 256; ++byte) {
            const char16_t character = Cp1251::table()[static_cast<size_t>(byte)];
            QStringEncoder encoder("windows-1251");
            const QByteArray encoded = encoder.encode(QStringView(&character, 1));
            if (encoded.size() == 1 && static_cast<unsigned char>(encoded[0]) == byte)
                made.byteOf[character] = static_cast<char>(byte);
        }
        return made;
    }();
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
    // Through the table while every character is in it; a text holding any other character is
    // left to the converter whole, which decides what stands for it.
    const EncodeTable &table = encodeTable();
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char *out = bytes.data();
    for (const QChar c : text) {
        const char byte = table.byteOf[c.unicode()];
        if (byte == 0 && c.unicode() != 0) {
            QStringEncoder encoder("windows-1251");
            return encoder.encode(text);
        }
        *out++ = byte;
    }
    return bytes;
}

} // namespace Cp1251
