#include "generator/PoolDraw.h"

#include <algorithm>

PoolDraw::PoolDraw(const WordPoolSet &pools, WordClass wordClass)
    : m_pools(pools)
    , m_class(wordClass)
    , m_poolSize(pools.size(wordClass))
{ }

QString PoolDraw::wordAt(qsizetype index) const
{
    return m_pools.word(m_class, positionOf(index));
}

void PoolDraw::removeAt(qsizetype index)
{
    const qsizetype position = positionOf(index);
    m_putAside.insert(
        std::lower_bound(m_putAside.cbegin(), m_putAside.cend(), position) - m_putAside.cbegin(), position);
}

qsizetype PoolDraw::positionOf(qsizetype index) const
{
    // Every word put aside at or before the position found so far pushes it one further.
    qsizetype position = index;
    for (const qsizetype aside : m_putAside) {
        if (aside > position)
            break;
        ++position;
    }
    return position;
}
