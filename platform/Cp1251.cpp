#include "platform/Cp1251.h"

#include <QStringDecoder>
#include <QStringEncoder>

using namespace Qt::Literals::StringLiterals;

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

// The byte of a UTF-16 unit, or no value when the code page lacks it (a surrogate included).
std::optional<char> byteOf(char16_t c)
{
    const char byte = encodeTable().byteOf[c];
    if (byte == 0 && c != 0)
        return std::nullopt;
    return byte;
}

} // namespace

bool encodesBack(QByteArrayView bytes)
{
    // The few bytes that do not come back (a byte the code page leaves without a character), each
    // looked for through the bytes at once.
    static const QByteArray lost = [] {
        QByteArray made;
        for (int byte = 1; byte < 256; ++byte) {
            if (byteOf(table()[static_cast<size_t>(byte)]) != static_cast<char>(byte))
                made += static_cast<char>(byte);
        }
        return made;
    }();
    for (const char byte : lost) {
        if (bytes.contains(byte))
            return false;
    }
    return true;
}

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
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char *out = bytes.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (const std::optional<char> byte = byteOf(c.unicode())) {
            *out++ = *byte;
            continue;
        }
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i; // one character, one "?"
        *out++ = '?';
    }
    bytes.truncate(out - bytes.data());
    return bytes;
}

std::optional<char32_t> firstUnencodable(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (byteOf(c.unicode()))
            continue;
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            return QChar::surrogateToUcs4(c, text[i + 1]);
        return c.unicode();
    }
    return std::nullopt;
}

QString characterName(char32_t c)
{
    const QString code = u"U+"_s + QString::number(uint(c), 16).toUpper().rightJustified(4, u'0');
    const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
    if (surrogate || c > 0x10FFFF || !QChar::isPrint(c))
        return code;
    return u"«"_s + QString::fromUcs4(&c, 1) + u"» ("_s + code + u')';
}

} // namespace Cp1251
