/*
 * Runs one job after another on a single reused thread and reports back through the event loop of
 * the thread this object lives in. start() leaves the work in a slot guarded by m_workMutex;
 * serve() takes it, runs it unlocked and queues jobEnded(), which clears m_running and emits
 * finished(). Only then does start() accept another job.
 */
#include "platform/JobThread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <utility>

namespace {

// A question on its way to the window and back.
struct Rendezvous
{
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    // The job stopped waiting: the window is not to ask any more.
    bool abandoned = false;
};

} // namespace

JobThread::JobThread(QObject *parent)
    : QObject(parent)
{ }

JobThread::~JobThread()
{
    cancel();
    waitForEnd();
    if (!m_thread)
        return;
    {
        const std::lock_guard lock(m_workMutex);
        m_closing = true;
    }
    m_workChanged.notify_all();
    m_thread->wait();
    delete m_thread;
}

bool JobThread::start(std::function<void()> work)
{
    if (m_running)
        return false;
    m_running = true;
    m_cancelled = false;
    {
        const std::lock_guard lock(m_handlerMutex);
        m_cancelHandler = nullptr;
    }
    {
        const std::lock_guard lock(m_workMutex);
        // Stored before the thread is created, so a new serve() finds it without waiting; the
        // notification below matters to a thread kept from an earlier job.
        m_work = std::move(work);
        m_working = true;
    }
    if (!m_thread) {
        m_thread = QThread::create([this] { serve(); });
        m_thread->start();
    }
    m_workChanged.notify_all();
    return true;
}

void JobThread::serve()
{
    std::unique_lock lock(m_workMutex);
    for (;;) {
        m_workChanged.wait(lock, [this] { return m_closing || m_work; });
        if (!m_work)
            return;
        std::function<void()> work = std::exchange(m_work, nullptr);
        lock.unlock();
        work();
        // Destroys what the work captured here, in the job's thread, before m_working turns false
        // and waitForEnd() can return.
        work = nullptr;
        // What the job left for deletion goes now, as it would with a thread of its own that ends.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        lock.lock();
        m_working = false;
        m_workChanged.notify_all();
        // After whatever the job handed to the window.
        QMetaObject::invokeMethod(
            this, [this] { jobEnded(); }, Qt::QueuedConnection);
    }
}

void JobThread::cancel()
{
    if (!m_running)
        return;
    m_cancelled = true;
    // Held during the handler's call, so the work cannot replace the handler while it runs; the
    // handler itself must not call setCancelHandler(), which takes the same mutex.
    const std::lock_guard lock(m_handlerMutex);
    if (m_cancelHandler)
        m_cancelHandler();
}

void JobThread::waitForEnd()
{
    std::unique_lock lock(m_workMutex);
    m_workChanged.wait(lock, [this] { return !m_working; });
}

void JobThread::setCancelHandler(std::function<void()> handler)
{
    const std::lock_guard lock(m_handlerMutex);
    m_cancelHandler = std::move(handler);
}

void JobThread::toWindow(std::function<void()> call)
{
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

bool JobThread::callInWindow(std::function<void()> call)
{
    const auto meeting = std::make_shared<Rendezvous>();
    toWindow([meeting, call = std::move(call)] {
        {
            const std::lock_guard lock(meeting->mutex);
            if (meeting->abandoned)
                return;
        }
        call();
        const std::lock_guard lock(meeting->mutex);
        meeting->done = true;
        meeting->answered.notify_one();
    });
    std::unique_lock lock(meeting->mutex);
    while (!meeting->done) {
        if (m_cancelled) {
            // A call not yet begun is then skipped; one already running finishes with nobody
            // waiting, and the shared Rendezvous lives until both sides let go.
            meeting->abandoned = true;
            return false;
        }
        // cancel() does not signal this condition, so the wait is cut into 50 ms slices to notice
        // a cancelled job.
        meeting->answered.wait_for(lock, std::chrono::milliseconds(50));
    }
    return true;
}

void JobThread::jobEnded()
{
    if (!m_running)
        return;
    m_running = false;
    {
        const std::lock_guard lock(m_handlerMutex);
        m_cancelHandler = nullptr;
    }
    emit finished();
}
