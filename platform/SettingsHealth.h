#pragma once

#include "platform/SettingsProblem.h"

#include <QSet>
#include <QString>

#include <mutex>
#include <optional>

// What this process has seen of its settings store files, from any thread: the first problem, for
// the one notice of a run, and the stores that another program held for longer than the busy
// timeout. Such a store is not waited for again until it has been seen free, so that a store held
// for long costs one short wait and not one on every operation.
class SettingsHealth
{
public:
    // One record for the process: every SettingsStore value, copied into areas, jobs and their
    // threads, refers to the same files, and what one of them learnt of a file (held by another
    // program, damaged) must spare the others the same wait and give the run one notice only.
    static SettingsHealth &instance();

    void note(const SettingsProblem &problem);
    bool isHeld(const QString &path) const;
    void seenFree(const QString &path);

    std::optional<SettingsProblem> first() const;
    // first() the first time it is asked for after a problem was seen; no value before and afterwards.
    std::optional<SettingsProblem> takeFirst();
    // Forgets every problem seen so far, and that any store was held.
    void forget();

private:
    SettingsHealth() = default;

    mutable std::mutex m_mutex;
    QSet<QString> m_held;
    std::optional<SettingsProblem> m_first;
    bool m_firstTaken = false;
};
