#pragma once

#include <chrono>
#include <functional>
#include <thread>

// Runs a call in a thread of its own after a delay: the way the window's thread cancels a job
// whose client blocks the test's thread in a wait. Waits for the call at the end of its scope.
class CallLater
{
public:
    CallLater(std::chrono::milliseconds delay, std::function<void()> call)
        : m_thread([delay, call = std::move(call)] {
            std::this_thread::sleep_for(delay);
            call();
        })
    { }
    ~CallLater() { m_thread.join(); }
    CallLater(const CallLater &) = delete;
    CallLater &operator=(const CallLater &) = delete;

private:
    std::thread m_thread;
};
