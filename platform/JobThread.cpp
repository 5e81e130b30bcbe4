#include "platform/JobThread.h"

#include <QThread>

#include <chrono>
#include <condition_variable>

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
    delete m_thread;
}

bool JobThread::start(std::function<void()> work)
{
    if (m_thread)
        return false;
    m_cancelled = false;
    {
        const std::lock_guard lock(m_handlerMutex);
        m_cancelHandler = nullptr;
    }
    m_thread = QThread::create(std::move(work));
    connect(m_thread, &QThread::finished, this, &JobThread::threadEnded, Qt::QueuedConnection);
    m_thread->start();
    return true;
}

void JobThread::cancel()
{
    if (!m_thread)
        return;
    m_cancelled = true;
    const std::lock_guard lock(m_handlerMutex);
    if (m_cancelHandler)
        m_cancelHandler();
}

void JobThread::waitForEnd()
{
    if (m_thread)
        m_thread->wait();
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
            meeting->abandoned = true;
            return false;
        }
        meeting->answered.wait_for(lock, std::chrono::milliseconds(50));
    }
    return true;
}

void JobThread::threadEnded()
{
    if (!m_thread)
        return;
    m_thread->wait();
    m_thread->deleteLater();
    m_thread = nullptr;
    {
        const std::lock_guard lock(m_handlerMutex);
        m_cancelHandler = nullptr;
    }
    emit finished();
}
