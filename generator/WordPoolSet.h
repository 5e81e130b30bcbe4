#pragma once

#include "words/BaseWords.h"

#include <QList>
#include <QString>

#include <array>
#include <memory>
#include <vector>

// The five word pools of the checked bases, read-only: each pool holds the words of its class of
// every base in the order given (the catalogue's), each base's words in file order. The words stay
// in the bases, which the set shares with whoever holds them; nothing is copied.
class WordPoolSet
{
public:
    WordPoolSet() = default;
    explicit WordPoolSet(QList<std::shared_ptr<const BaseWords>> bases);

    qsizetype size(WordClass wordClass) const;
    // The word at the position (from 0) in the pool of its class.
    QString word(WordClass wordClass, qsizetype position) const;

    const QList<std::shared_ptr<const BaseWords>> &bases() const { return m_bases; }

private:
    QList<std::shared_ptr<const BaseWords>> m_bases;
    // For each class, the pool position where the words of each base end.
    std::array<std::vector<qsizetype>, wordClassCount> m_ends;
};
