#pragma once

#include <QString>

// Comparison of words, lines and names without regard to letter case (Cyrillic included).
namespace TextCompare {
bool sameText(QStringView a, QStringView b);
// The key under which texts that are the same without regard to case are equal.
QString foldCase(const QString &text);
} // namespace TextCompare
