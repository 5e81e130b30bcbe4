#include "generator/WordPoolSet.h"

#include <algorithm>

WordPoolSet::WordPoolSet(QList<std::shared_ptr<const BaseWords>> bases)
    : m_bases(std::move(bases))
{
    for (size_t c = 0; c < m_ends.size(); ++c) {
        qsizetype end = 0;
        m_ends[c].reserve(static_cast<size_t>(m_bases.size()));
        for (const std::shared_ptr<const BaseWords> &base : m_bases) {
            end += base->count(static_cast<WordClass>(c));
            m_ends[c].push_back(end);
        }
    }
}

qsizetype WordPoolSet::size(WordClass wordClass) const
{
    const std::vector<qsizetype> &ends = m_ends[static_cast<size_t>(wordClass)];
    return ends.empty() ? 0 : ends.back();
}

QString WordPoolSet::word(WordClass wordClass, qsizetype position) const
{
    // The base is the first whose words end after the position; bases without words of the class
    // end where the one before them does and are passed over.
    const std::vector<qsizetype> &ends = m_ends[static_cast<size_t>(wordClass)];
    const auto base = std::upper_bound(ends.cbegin(), ends.cend(), position);
    const auto index = base - ends.cbegin();
    const qsizetype first = index == 0 ? 0 : ends[static_cast<size_t>(index - 1)];
    return m_bases[index]->word(wordClass, position - first);
}
