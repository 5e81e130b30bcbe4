#pragma once

#include "generator/WordPoolSet.h"

#include <QList>
#include <QString>

// Drawing from one pool of a WordPoolSet for one insult without changing the pool: the words drawn
// and put aside are kept as their positions in the pool, so the remaining words are seen as a list
// of their own at the cost of the few words put aside.
class PoolDraw
{
public:
    PoolDraw(const WordPoolSet &pools, WordClass wordClass);

    // The number of words remaining.
    qsizetype size() const { return m_poolSize - m_putAside.size(); }
    // The remaining word at the index (from 0), as in a list from which the words put aside were removed.
    QString wordAt(qsizetype index) const;
    // Puts the remaining word at the index aside; the words after it move up by one.
    void removeAt(qsizetype index);

private:
    // The pool position of the remaining word at the index.
    qsizetype positionOf(qsizetype index) const;

    const WordPoolSet &m_pools;
    WordClass m_class;
    qsizetype m_poolSize;
    // Pool positions of the words put aside, in ascending order.
    QList<qsizetype> m_putAside;
};
