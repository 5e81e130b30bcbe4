#pragma once

#include "platform/net/NetTimeOuts.h"
#include "sync/FtpClient.h"
#include "sync/SyncProgress.h"
#include "sync/SyncRun.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

class JobThread;
class SettingsStore;

// A synchronisation run in a thread of its own, so that the window repaints and reacts, and a letter
// goes out, while the run waits for the server. The window starts it with the switches and the
// connection, follows it through the signals below (emitted in the window's thread), and answers its
// questions in the window's thread; while a question waits, so does the run. A cancel ends the
// transfer in progress and closes the connection; destroying the job cancels the run and waits for
// its thread, so a window closed during a run leaves no thread and no half-written file behind.
class SyncJob : public QObject
{
    Q_OBJECT

public:
    // The run for the program folder given; the store holds the profile.
    SyncJob(const SettingsStore &store, QString programFolder, QObject *parent = nullptr);
    ~SyncJob() override;

    bool isRunning() const;
    const NetTimeOuts &timeOuts() const { return m_timeOuts; }
    void setTimeOuts(const NetTimeOuts &timeOuts) { m_timeOuts = timeOuts; }
    void setLockTiming(const ServerLock::Timing &timing) { m_lockTiming = timing; }

    // Starts a run; nothing while one is running. The prompts are called in the window's thread.
    void start(const SyncRun::Options &options, const FtpSettings &connection, const SyncRun::Prompts &prompts);
    // "Отменить": the transfer in progress stops and the connection closes; nothing when idle.
    void cancel();

    // The last run's outcome, once finished() has come.
    int newWords() const { return m_newWords; }
    bool endRequested() const { return m_endRequested; }

signals:
    void stepsChanged(const SyncProgress::Marks &done, int highlighted);
    void gaugeChanged(qint64 maximum, qint64 progress);
    void logReplaced(const QString &text);
    void logAppended(const QString &line);
    // The run is over and its thread has ended; `error` is the text of the error that ended it,
    // empty when none did.
    void finished(const QString &error);

private:
    void work(const SyncRun::Options &options, const FtpSettings &connection, const SyncRun::Prompts &prompts,
        bool failedBefore);
    void follow(SyncProgress &progress);
    // In the run's thread: an update of what the window shows, after those handed on before it.
    void update(std::function<void()> change);
    // In the window's thread: the updates handed on so far, in their order, when the run woke the
    // window for them; the later ones are then taken by the window's timer.
    void applyUpdates();
    // In the window's thread, by the timer: the updates that came meanwhile; none came, the run's
    // next update wakes the window again.
    void applyLaterUpdates();
    // In the window's thread, before whatever the run hands on besides (a question, its end): the
    // updates that came before it.
    void applyPendingUpdates();
    SyncRun::Prompts relayed(const SyncRun::Prompts &prompts);
    void threadEnded();

    const SettingsStore &m_store;
    QString m_folder;
    NetTimeOuts m_timeOuts;
    ServerLock::Timing m_lockTiming;
    JobThread *m_thread;

    // The updates (log lines, steps, the gauge) that the window has yet to show. The run wakes the
    // window for the first of them, not for each: a run writes dozens of log lines in a few
    // milliseconds, and waking another thread costs the run's own (on a virtual machine, much). Those
    // that come after it are taken by a timer of the window's, a frame or so later, for as long as
    // they keep coming.
    std::mutex m_updatesMutex;
    std::vector<std::function<void()>> m_updates;
    bool m_updatesPosted = false;
    QTimer *m_updateTimer;
    // The gauge as the run last set it, handed to the window at most once per turn of its events.
    std::atomic<qint64> m_gaugeMaximum = 0;
    std::atomic<qint64> m_gaugeProgress = 0;
    std::atomic<bool> m_gaugePending = false;

    // Kept from one run to the next: the run after a failed connection attempt says so in its log.
    bool m_connectionFailed = false;
    int m_newWords = 0;
    bool m_endRequested = false;
    QString m_error;
};
