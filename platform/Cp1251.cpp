#include "platform/Cp1251.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>

using namespace Qt::Literals::StringLiterals;

namespace Cp1251 {

namespace {

// The characters of the bytes 0x80 to 0xBF. The bytes 0xC0 to 0xFF are the letters А to я in
// order, and the bytes below 0x80 are ASCII.
constexpr std::array<char16_t, 64> upperHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, //
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, //
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, //
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, //
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, //
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, //
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, //
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, //
};
constexpr char16_t firstLetter = 0x0410; // А, the byte 0xC0
constexpr char16_t lastLetter = 0x044F; // я, the byte 0xFF

struct Reverse
{
    char16_t character;
    uchar byte;
};

// The bytes 0x80 to 0xBF ordered by their characters, for a binary search.
std::array<Reverse, 64> reverseTable()
{
    std::array<Reverse, 64> table {};
    for (std::size_t i = 0; i < upperHalf.size(); ++i)
        table[i] = { upperHalf[i], uchar(0x80 + i) };
    std::sort(table.begin(), table.end(), [](const Reverse &a, const Reverse &b) { return a.character < b.character; });
    return table;
}

// The byte of a UTF-16 unit that is not a surrogate, or no value.
std::optional<uchar> byteOf(char16_t c)
{
    if (c < 0x80)
        return uchar(c);
    if (c >= firstLetter && c <= lastLetter)
        return uchar(0xC0 + (c - firstLetter));
    static const std::array<Reverse, 64> reverse = reverseTable();
    const auto found = std::lower_bound(reverse.begin(), reverse.end(), c,
        [](const Reverse &entry, char16_t wanted) { return entry.character < wanted; });
    if (found != reverse.end() && found->character == c)
        return found->byte;
    return std::nullopt;
}

} // namespace

QString decode(QByteArrayView bytes)
{
    QStringDecoder decoder("windows-1251");
    return decoder.decode(bytes);
}

QByteArray encode(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i; // one character, one "?"
        const std::optional<uchar> byte = c.isSurrogate() ? std::nullopt : byteOf(c.unicode());
        bytes += byte ? char(*byte) : '?';
    }
    return bytes;
}

std::optional<char32_t> firstUnencodable(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            return QChar::surrogateToUcs4(c, text[i + 1]);
        if (c.isSurrogate() || !byteOf(c.unicode()))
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
