/*
 * Works out how long a network wait may still last, with times kept as milliseconds since the
 * constructor started the clock. moved() and replied() push the deadline back, and left() measures
 * against it.
 */
#include "platform/net/NetTimeOuts.h"

#include <algorithm>

ProgressWatch::ProgressWatch(const NetTimeOuts &timeOuts, Kind kind)
    : m_timeOuts(timeOuts)
    , m_kind(kind)
{
    m_clock.start();
}

void ProgressWatch::moved(qint64 bytes)
{
    if (bytes <= 0 || m_kind != Kind::Transfer)
        return;
    const qint64 now = m_clock.elapsed();
    m_lastMoveMs = now;
    m_spanBytes += bytes;
    // With a floor of 1024, moves of 600 and 500 bytes start a new span; the surplus 76 are not
    // carried over.
    if (m_spanBytes >= m_timeOuts.floorBytes) {
        m_spanStartMs = now;
        m_spanBytes = 0;
    }
}

void ProgressWatch::replied()
{
    m_lastMoveMs = m_clock.elapsed();
}

std::chrono::milliseconds ProgressWatch::left() const
{
    const qint64 now = m_clock.elapsed();
    qint64 deadline = m_lastMoveMs + m_timeOuts.idle.count();
    // A floorBytes of zero leaves only the idle limit.
    if (m_kind == Kind::Transfer && m_timeOuts.floorBytes > 0)
        deadline = std::min(deadline, m_spanStartMs + m_timeOuts.floorSpan.count());
    return std::chrono::milliseconds(deadline - now);
}
