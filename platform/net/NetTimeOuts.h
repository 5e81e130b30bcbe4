#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

#include <chrono>

// How long the network may keep a client waiting.
struct NetTimeOuts
{
    // A reply that does not come within this time, or a transfer that moves nothing for this long,
    // ends the wait.
    std::chrono::milliseconds idle { 60000 };
    // A transfer that moves fewer than floorBytes within floorSpan ends too, however it trickles.
    std::chrono::milliseconds floorSpan { 60000 };
    qint64 floorBytes = 1024;
};

// The clock of one wait for the network. A reply wait counts from its start (or from the last
// complete reply it saw, such as a preliminary one): bytes that drip in without completing a reply
// are no progress. A transfer wait counts from the last byte moved, and from the start of its
// current span, which ends each time floorBytes have moved.
class ProgressWatch
{
public:
    enum class Kind { Reply, Transfer };

    ProgressWatch(const NetTimeOuts &timeOuts, Kind kind);

    // Bytes moved in either direction.
    void moved(qint64 bytes);
    // A complete reply has come.
    void replied();
    // The time left before the wait fails; zero or less once it has failed.
    std::chrono::milliseconds left() const;
    bool expired() const { return left().count() <= 0; }

private:
    NetTimeOuts m_timeOuts;
    Kind m_kind;
    QElapsedTimer m_clock;
    qint64 m_lastMoveMs = 0;
    qint64 m_spanStartMs = 0;
    qint64 m_spanBytes = 0;
};
