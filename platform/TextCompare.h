#pragma once

#include <QSet>
#include <QString>

// Comparison of words, lines and names without regard to letter case (Cyrillic included).
namespace TextCompare {
bool sameText(QStringView a, QStringView b);
// The key under which texts that are the same without regard to case are equal.
QString foldCase(const QString &text);

// A set of texts that holds a text when it holds one equal to it without regard to case.
class FoldedSet
{
public:
    void insert(const QString &text) { m_folded.insert(foldCase(text)); }
    bool contains(QStringView text) const;
    bool isEmpty() const { return m_folded.isEmpty(); }

private:
    QSet<QString> m_folded;
};
} // namespace TextCompare
