#include "words/LineText.h"

#include "platform/Cp1251.h"
#include "platform/GrumbexError.h"

#include <algorithm>
#include <bitset>

using namespace Qt::Literals::StringLiterals;

namespace {

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// The characters that the code page writes as one byte each and reads back as the same character.
const std::bitset<65536> &encodable()
{
    static const std::bitset<65536> table = [] {
        std::bitset<65536> made;
        for (int byte = 0; byte < 256; ++byte) {
            const char16_t character = Cp1251::table()[static_cast<size_t>(byte)];
            if (character == QChar::ReplacementCharacter)
                continue;
            if (Cp1251::encode(QStringView(&character, 1)) == QByteArray(1, static_cast<char>(byte)))
                made.set(character);
        }
        return made;
    }();
    return table;
}

} // namespace

namespace LineText {

qsizetype firstUnencodable(QStringView text)
{
    const std::bitset<65536> &table = encodable();
    const auto found = std::find_if(text.begin(), text.end(), [&table](QChar c) { return !table.test(c.unicode()); });
    return found == text.end() ? -1 : found - text.begin();
}

void requireOneLine(QStringView text, Subject subject)
{
    const QString what = subject == Subject::Word ? u"Слово"_s : u"Название базы данных"_s;
    if (std::any_of(text.begin(), text.end(), isLineBreak))
        throw GrumbexError(what + u" должно быть одной строкой."_s);
    if (text.contains(QChar(u'\0')))
        throw GrumbexError(what + u" не может содержать нулевой символ."_s);
    const qsizetype at = firstUnencodable(text);
    if (at < 0)
        return;
    const bool pair = text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate();
    const QString character = text.sliced(at, pair ? 2 : 1).toString();
    const char32_t code = pair ? QChar::surrogateToUcs4(text[at], text[at + 1]) : text[at].unicode();
    throw GrumbexError(u"Символ «%1» (U+%2) не поддерживается кодировкой баз данных (Windows-1251)."_s.arg(
        character, QString::number(code, 16).toUpper().rightJustified(4, u'0')));
}

} // namespace LineText
