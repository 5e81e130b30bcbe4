/*
 * Vets a text before it is stored as one line, running three tests in turn and throwing at the
 * first that fails, so the user sees one message.
 */
#include "words/LineText.h"

#include "platform/Cp1251.h"
#include "platform/GrumbexError.h"

#include <algorithm>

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

} // namespace

namespace LineText {

void requireOneLine(QStringView text, Subject subject)
{
    // Both names are neuter in Russian, so the same sentence endings fit either.
    const QString what = subject == Subject::Word ? u"Слово"_s : u"Название базы данных"_s;
    if (std::any_of(text.begin(), text.end(), isLineBreak))
        throw GrumbexError(what + u" должно быть одной строкой."_s);
    if (text.contains(QChar(u'\0')))
        throw GrumbexError(what + u" не может содержать нулевой символ."_s);
    // Tested last, so U+2028 is reported as a line break, not as an unsupported character.
    if (const std::optional<char32_t> character = Cp1251::firstUnencodable(text)) {
        throw GrumbexError(u"Символ %1 не поддерживается кодировкой баз данных (Windows-1251)."_s.arg(
            Cp1251::characterName(*character)));
    }
}

} // namespace LineText
