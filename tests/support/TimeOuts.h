#pragma once

#include "platform/net/NetTimeOuts.h"

#include <chrono>

// Time-outs for a test: a wait without progress, and a transfer below the floor, fail after `time`.
inline NetTimeOuts timeOutsOf(std::chrono::milliseconds time)
{
    NetTimeOuts timeOuts;
    timeOuts.idle = time;
    timeOuts.floorSpan = time;
    return timeOuts;
}
