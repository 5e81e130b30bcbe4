#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// Tasks done by a few threads at once, for work that goes faster several at a time: files
// written and synced to the disk one after the other each wait for the disk, while the syncs of
// files written at once go to the disk together; many files read and sorted out keep every core of
// the processor busy. A task must touch nothing that the caller or another task uses meanwhile.
//
// The threads are the program's, kept from group to group: a thread started anew costs its stack,
// its own heap of the memory allocator and their first pages, which on a virtual machine take longer
// than many of the tasks. A group never waits for a thread that another group holds: where none is
// free, one more is started, so a task may itself give tasks to a group of its own and wait for them.
class TaskGroup
{
public:
    explicit TaskGroup(int threads);
    // Does task(0) to task(count - 1): shared out between the processor's cores (up to four
    // threads, the calling one among them) when `shareOut` and there are several cores and tasks,
    // else one after the other on the calling thread. Either way, what fails is what the first task
    // (by index) that failed threw, and the other tasks have been done all the same when shared out.
    static void forEach(qsizetype count, bool shareOut, const std::function<void(qsizetype)> &task);
    // Waits for the tasks given; their failures are dropped (see finish()).
    ~TaskGroup();
    TaskGroup(const TaskGroup &) = delete;
    TaskGroup &operator=(const TaskGroup &) = delete;

    // Starts the work on one of the program's threads that waits for work, or on a new one when
    // none does; nothing waits for it (see AsideWork). Throws std::system_error when no thread can
    // be started, and the work is then not done.
    static void startAside(std::function<void()> work);

    // Starts the task as soon as one of the group's threads is free.
    void run(std::function<void()> task);
    // Waits for every task given, and throws what the first of them (in the order given) that failed
    // threw; the tasks after it have been done all the same.
    void finish();

private:
    // Does the group's tasks until none is left.
    void work();
    void waitForAll();

    int m_threadLimit;
    std::mutex m_mutex;
    // Raised when the last of the group's threads has left its tasks.
    std::condition_variable m_idle;
    std::deque<std::pair<size_t, std::function<void()>>> m_queue;
    std::vector<std::exception_ptr> m_failures;
    size_t m_given = 0;
    // The threads doing the group's tasks now.
    int m_working = 0;
};

// Work done aside on one of the program's threads (those of the task groups), while its caller goes
// on, and its result taken later: a thread started for it alone would cost more than much of such
// work. As with std::async, dropping the result (or giving the object another) waits for the work, so
// the work may use whatever its caller keeps until then.
template<typename T>
class AsideWork
{
public:
    AsideWork() = default;
    // Throws std::system_error when no thread can be started.
    template<typename Work>
    explicit AsideWork(Work &&work)
    {
        auto task = std::make_shared<std::packaged_task<T()>>(std::forward<Work>(work));
        std::future<T> result = task->get_future();
        TaskGroup::startAside([task] { (*task)(); });
        m_result = std::move(result);
    }
    ~AsideWork() { wait(); }
    AsideWork(AsideWork &&other) noexcept = default;
    AsideWork &operator=(AsideWork &&other) noexcept
    {
        if (this != &other) {
            wait();
            m_result = std::move(other.m_result);
        }
        return *this;
    }
    AsideWork(const AsideWork &) = delete;
    AsideWork &operator=(const AsideWork &) = delete;

    bool valid() const { return m_result.valid(); }
    void wait() const
    {
        if (m_result.valid())
            m_result.wait();
    }
    // The work's result, or what it threw; once.
    T get() { return m_result.get(); }

private:
    std::future<T> m_result;
};
