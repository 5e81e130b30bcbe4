#include "TextCompare.h"

namespace TextCompare {

bool sameText(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString foldCase(const QString &text)
{
    return text.toCaseFolded();
}

} // namespace TextCompare
