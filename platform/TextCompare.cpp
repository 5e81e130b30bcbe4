#include "platform/TextCompare.h"

#include <algorithm>

namespace TextCompare {

bool sameText(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString foldCase(const QString &text)
{
    return text.toCaseFolded();
}

bool FoldedSet::contains(QStringView text) const
{
    // Most words are written in lower case already: they are looked up as they are, without a copy.
    const bool folded
        = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return !c.isSurrogate() && c.toCaseFolded() == c; });
    if (folded)
        return m_folded.contains(QString::fromRawData(text.data(), text.size()));
    return m_folded.contains(text.toString().toCaseFolded());
}

} // namespace TextCompare
