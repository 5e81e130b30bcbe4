#include "platform/TaskGroup.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The program's threads for task groups: each waits for a piece of work, and a piece given while none
// waits starts one more. They are kept until the program ends.
class Threads
{
public:
    static Threads &instance()
    {
        static Threads threads;
        return threads;
    }

    ~Threads()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_closing = true;
        }
        m_wake.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
    }

    // Runs the work on a waiting thread, or on a new one when every thread is busy.
    void start(std::function<void()> work)
    {
        std::unique_lock lock(m_mutex);
        m_pending.push_back(std::move(work));
        if (qsizetype(m_pending.size()) > m_waiting) {
            try {
                m_threads.emplace_back([this] { serve(); });
            } catch (...) {
                // No thread will do the work: it must not be left for one that comes later.
                m_pending.pop_back();
                throw;
            }
            return;
        }
        lock.unlock();
        m_wake.notify_one();
    }

private:
    Threads() = default;

    void serve()
    {
        std::unique_lock lock(m_mutex);
        while (true) {
            ++m_waiting;
            m_wake.wait(lock, [this] { return m_closing || !m_pending.empty(); });
            --m_waiting;
            if (m_pending.empty())
                return;
            std::function<void()> work = std::move(m_pending.front());
            m_pending.pop_front();
            lock.unlock();
            work();
            // What the work held goes before the thread waits again.
            work = nullptr;
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_pending;
    std::vector<std::thread> m_threads;
    // Threads waiting for work; each piece pending has one of them, or a thread started for it.
    qsizetype m_waiting = 0;
    bool m_closing = false;
};

} // namespace

TaskGroup::TaskGroup(int threads)
    : m_threadLimit(std::max(1, threads))
{ }

void TaskGroup::forEach(qsizetype count, bool shareOut, const std::function<void(qsizetype)> &task)
{
    const int threads = std::min(QThread::idealThreadCount(), 4);
    if (!shareOut || threads < 2 || count < 2) {
        for (qsizetype i = 0; i < count; ++i)
            task(i);
        return;
    }
    // The calling thread takes tasks as well, beside one thread fewer of the group's; each task goes
    // to whichever thread comes for one next.
    std::atomic<qsizetype> next = 0;
    std::vector<std::exception_ptr> failures(static_cast<size_t>(count));
    const auto takeTasks = [&next, &failures, &task, count] {
        for (qsizetype i = next++; i < count; i = next++) {
            try {
                task(i);
            } catch (...) {
                failures[size_t(i)] = std::current_exception();
            }
        }
    };
    {
        TaskGroup helpers(threads - 1);
        for (int i = 0; i < threads - 1; ++i)
            helpers.run(takeTasks);
        takeTasks();
    }
    const auto failed
        = std::find_if(failures.cbegin(), failures.cend(), [](const std::exception_ptr &e) { return bool(e); });
    if (failed != failures.cend())
        std::rethrow_exception(*failed);
}

void TaskGroup::startAside(std::function<void()> work)
{
    Threads::instance().start(std::move(work));
}

TaskGroup::~TaskGroup()
{
    waitForAll();
}

void TaskGroup::run(std::function<void()> task)
{
    {
        const std::lock_guard lock(m_mutex);
        m_queue.emplace_back(m_given++, std::move(task));
        m_failures.resize(m_given);
        // Threads are taken as tasks come, up to the limit.
        if (m_working >= m_threadLimit)
            return;
        ++m_working;
    }
    try {
        Threads::instance().start([this] { work(); });
    } catch (...) {
        // The thread that was to come does not; the group's other threads, if any, take the task.
        const std::lock_guard lock(m_mutex);
        if (--m_working == 0)
            m_idle.notify_all();
        throw;
    }
}

void TaskGroup::finish()
{
    waitForAll();
    const auto failed
        = std::find_if(m_failures.cbegin(), m_failures.cend(), [](const std::exception_ptr &e) { return bool(e); });
    if (failed == m_failures.cend())
        return;
    const std::exception_ptr failure = *failed;
    m_failures.clear();
    std::rethrow_exception(failure);
}

void TaskGroup::work()
{
    std::unique_lock lock(m_mutex);
    while (!m_queue.empty()) {
        auto [index, task] = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        std::exception_ptr failure;
        try {
            task();
        } catch (...) {
            failure = std::current_exception();
        }
        task = nullptr;
        lock.lock();
        m_failures[index] = failure;
    }
    // The group may be gone as soon as the lock is let go after this.
    if (--m_working == 0)
        m_idle.notify_all();
}

void TaskGroup::waitForAll()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_working == 0; });
}
