#include "platform/TaskGroup.h"

#include <QThread>

#include <algorithm>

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
    TaskGroup group(threads);
    for (qsizetype i = 0; i < count; ++i)
        group.run([&task, i] { task(i); });
    group.finish();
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
    }
    // Threads are started as tasks come, up to the limit.
    if (int(m_threads.size()) < m_threadLimit)
        m_threads.emplace_back([this] { work(); });
    else
        m_wake.notify_one();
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
    while (true) {
        m_wake.wait(lock, [this] { return m_closing || !m_queue.empty(); });
        if (m_queue.empty())
            return;
        auto [index, task] = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        std::exception_ptr failure;
        try {
            task();
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        m_failures[index] = failure;
    }
}

void TaskGroup::waitForAll()
{
    {
        const std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_wake.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
    m_threads.clear();
    const std::lock_guard lock(m_mutex);
    m_closing = false;
}
