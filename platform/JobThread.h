#pragma once

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QThread;

// A thread of its own for one long job of the window at a time (a letter, a synchronisation), so
// that the job's waits for the network block neither the window nor another job. The job's objects
// are made, used and destroyed in that thread; the window talks to the job only through this:
//   - start() runs the work in that thread, and finished() tells the window when it is over; the
//     thread is started with the first job and kept for the next ones, with what it has made ready
//     for its sockets (what a job leaves for deletion goes before finished() comes);
//   - toWindow() runs a call in the window's thread soon after (progress, log lines), in order;
//   - ask() runs a question in the window's thread and waits for the answer, unless the job is
//     cancelled meanwhile: then it gives up at once with the answer given for that case;
//   - cancel() marks the job as cancelled and calls the cancel handler the work has set (which must
//     be safe to call from the window's thread).
// Calls and questions capture what they need by value: a job that gives up on a question leaves
// nothing behind that the window could still touch. Destroying the object cancels the job and waits
// for its thread to end.
class JobThread : public QObject
{
    Q_OBJECT

public:
    explicit JobThread(QObject *parent = nullptr);
    ~JobThread() override;

    bool isRunning() const { return m_running; }
    // Starts the work; false (and nothing done) while a job is running.
    bool start(std::function<void()> work);
    void cancel();
    bool isCancelled() const { return m_cancelled; }
    // Waits until the running job is over (finished() still comes).
    void waitForEnd();

    // For the work, in its thread.
    void setCancelHandler(std::function<void()> handler);
    void toWindow(std::function<void()> call);
    template<typename T>
    T ask(std::function<T()> question, T ifCancelled);

signals:
    // The work has returned; in the window's thread.
    void finished();

private:
    // Runs the call in the window's thread and waits for it; false when the job was cancelled first.
    bool callInWindow(std::function<void()> call);
    // The thread's own loop: each job given, in turn.
    void serve();
    void jobEnded();

    // Started with the first job; ends with the object.
    QThread *m_thread = nullptr;
    // From start() until finished(); in the window's thread.
    bool m_running = false;
    std::mutex m_workMutex;
    std::condition_variable m_workChanged;
    // The job given and not yet taken by the thread, whether one is under way, and whether the
    // thread is to end; under m_workMutex.
    std::function<void()> m_work;
    bool m_working = false;
    bool m_closing = false;
    std::atomic<bool> m_cancelled = false;
    std::mutex m_handlerMutex;
    std::function<void()> m_cancelHandler;
};

template<typename T>
T JobThread::ask(std::function<T()> question, T ifCancelled)
{
    const auto answer = std::make_shared<std::optional<T>>();
    if (!callInWindow([answer, question = std::move(question)] { *answer = question(); }) || !*answer)
        return ifCancelled;
    return std::move(**answer);
}
