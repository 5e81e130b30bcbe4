/*
 * Keeps the process-wide record of store problems behind one mutex: the paths noted as locked and
 * the first problem of any kind. The methods that touch the record lock it for their whole body
 * and hand out copies.
 */
#include "platform/SettingsHealth.h"

SettingsHealth &SettingsHealth::instance()
{
    static SettingsHealth health;
    return health;
}

void SettingsHealth::note(const SettingsProblem &problem)
{
    const std::lock_guard lock(m_mutex);
    if (problem.kind == SettingsProblem::Kind::Locked)
        m_held.insert(problem.path);
    // Later problems can still add to the held paths, but the first one stays until forget().
    if (!m_first)
        m_first = problem;
}

bool SettingsHealth::isHeld(const QString &path) const
{
    const std::lock_guard lock(m_mutex);
    return m_held.contains(path);
}

void SettingsHealth::seenFree(const QString &path)
{
    const std::lock_guard lock(m_mutex);
    m_held.remove(path);
}

std::optional<SettingsProblem> SettingsHealth::first() const
{
    const std::lock_guard lock(m_mutex);
    return m_first;
}

std::optional<SettingsProblem> SettingsHealth::takeFirst()
{
    const std::lock_guard lock(m_mutex);
    if (!m_first || m_firstTaken)
        return std::nullopt;
    m_firstTaken = true;
    return m_first;
}

void SettingsHealth::forget()
{
    const std::lock_guard lock(m_mutex);
    m_held.clear();
    m_first.reset();
    m_firstTaken = false;
}
