/*
 * Runs a synchronisation in a second thread and carries its results, questions and display changes
 * to the window's thread. The run's objects live on the stack of work(), so nothing in the window
 * touches them except a cancel; everything else crosses as copies. Display changes go through one
 * queue under a mutex, emptied by a posted wake, a repeating timer tick, or a question or outcome
 * that has to come after them. Questions block the run until the window answers.
 */
#include "sync/SyncJob.h"

#include "platform/GrumbexError.h"
#include "platform/JobThread.h"

#include <QScopeGuard>

#include <exception>
#include <optional>

using namespace Qt::Literals::StringLiterals;

SyncJob::SyncJob(const SettingsStore &store, QString programFolder, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_folder(std::move(programFolder))
    , m_thread(new JobThread(this))
    , m_updateTimer(new QTimer(this))
{
    connect(m_thread, &JobThread::finished, this, &SyncJob::threadEnded);
    m_updateTimer->setSingleShot(true);
    // About one frame at 60 Hz (1000 / 60 = 16.7 ms). The timer is single-shot, so each tick has
    // to be asked for again by applyUpdates().
    m_updateTimer->setInterval(std::chrono::milliseconds(16));
    connect(m_updateTimer, &QTimer::timeout, this, &SyncJob::applyLaterUpdates);
}

// The thread is also a child of this object, but QObject's destructor would delete it only after
// the queue and mutex that its run uses were gone.
SyncJob::~SyncJob()
{
    // The run ends (its questions unanswered) before its thread and anything it uses goes.
    delete m_thread;
}

bool SyncJob::isRunning() const
{
    return m_thread->isRunning();
}

void SyncJob::start(const SyncRun::Options &options, const FtpSettings &connection, const SyncRun::Prompts &prompts)
{
    // The arguments are copied because start() returns while the run still needs them. The failure
    // flag is read here, in the window's thread, which is also where the outcome of a run writes
    // it.
    m_thread->start([this, options, connection, prompts, failedBefore = m_connectionFailed] {
        work(options, connection, prompts, failedBefore);
    });
}

void SyncJob::cancel()
{
    m_thread->cancel();
}

void SyncJob::work(
    const SyncRun::Options &options, const FtpSettings &connection, const SyncRun::Prompts &prompts, bool failedBefore)
{
    FtpClient client;
    client.setSettings(connection);
    client.setTimeOuts(m_timeOuts);
    SyncProgress progress;
    // The run keeps pointers to the client and the progress, so both are declared before it and
    // destroyed after it.
    SyncRun run(&client, m_store, &progress, m_folder);
    run.setLockTiming(m_lockTiming);
    follow(progress);
    run.setConnectionFailed(failedBefore);

    // The handler refers to a local object. The guard is declared after the run and so removes the
    // handler before the run is destroyed, on every way out.
    m_thread->setCancelHandler([&run] { run.cancel(); });
    const auto noMoreCancels = qScopeGuard([this] { m_thread->setCancelHandler(nullptr); });
    QString error;
    try {
        run.run(options, relayed(prompts));
    } catch (const GrumbexError &failure) {
        error = failure.text();
    } catch (const std::exception &failure) {
        error = QString::fromLocal8Bit(failure.what());
    }
    // The outcome is copied out because the run ends with this function, and it is stored in the
    // window's thread, where its readers are. The queued updates go first, so that the last log
    // lines come before it.
    m_thread->toWindow([this, error, newWords = run.newWords(), endRequested = run.endRequested(),
                           connectionFailed = run.connectionFailed()] {
        applyPendingUpdates();
        m_error = error;
        m_newWords = newWords;
        m_endRequested = endRequested;
        m_connectionFailed = connectionFailed;
    });
}

void SyncJob::follow(SyncProgress &progress)
{
    // In the run's thread: each change goes to the window with what it shows.
    connect(&progress, &SyncProgress::stepsChanged, &progress, [this, &progress] {
        // The marks are copied at the moment of the change, since the run may have moved on by the
        // time the window shows them.
        update([this, done = progress.marks(), highlighted = progress.highlighted()] {
            emit stepsChanged(done, highlighted);
        });
    });
    connect(&progress, &SyncProgress::gaugeChanged, &progress, [this, &progress] {
        m_gaugeMaximum = progress.maximum();
        m_gaugeProgress = progress.progress();
        // An update already queued will read the newest values, so no second one is needed:
        // changes to 10, 20 and 30 before the window's turn give one signal, with 30.
        if (m_gaugePending.exchange(true))
            return;
        update([this] {
            // Cleared before the values are read. A change that comes after this queues another
            // update; cleared afterwards, a value set in between could go unshown.
            m_gaugePending = false;
            emit gaugeChanged(m_gaugeMaximum, m_gaugeProgress);
        });
    });
    connect(&progress, &SyncProgress::logReplaced, &progress,
        [this](const QString &text) { update([this, text] { emit logReplaced(text); }); });
    connect(&progress, &SyncProgress::logAppended, &progress,
        [this](const QString &line) { update([this, line] { emit logAppended(line); }); });
}

void SyncJob::update(std::function<void()> change)
{
    {
        const std::lock_guard lock(m_updatesMutex);
        m_updates.push_back(std::move(change));
        // A wake or a timer tick is still to come and will take this change too.
        if (m_updatesPosted)
            return;
        m_updatesPosted = true;
    }
    // Posted after whatever the run handed on before. Updates that the window's timer is to take come
    // later than a question or the run's end handed on meanwhile: those take them first, so that a
    // question still comes after the lines ahead of it.
    m_thread->toWindow([this] { applyUpdates(); });
}

void SyncJob::applyUpdates()
{
    applyPendingUpdates();
    // The posted flag stays set while the timer runs, so the run only adds to the queue. After a
    // wake at 0 ms, lines written at 5 and 9 ms are shown at about 16 ms; if the next tick finds
    // nothing, it clears the flag.
    m_updateTimer->start();
}

void SyncJob::applyLaterUpdates()
{
    {
        // The check and the clearing share one lock. Otherwise a change added between them would
        // see the flag still set, wake nobody and stay in the queue.
        const std::lock_guard lock(m_updatesMutex);
        if (m_updates.empty()) {
            m_updatesPosted = false;
            return;
        }
    }
    // Called with the lock released, as applyPendingUpdates() takes the same mutex, which is not
    // recursive.
    applyUpdates();
}

void SyncJob::applyPendingUpdates()
{
    std::vector<std::function<void()>> updates;
    {
        const std::lock_guard lock(m_updatesMutex);
        // Only the swap is done under the lock. The changes emit signals, and the run can go on
        // queueing while their slots work.
        updates.swap(m_updates);
    }
    for (const std::function<void()> &change : updates)
        change();
}

SyncRun::Prompts SyncJob::relayed(const SyncRun::Prompts &prompts)
{
    // Each question waits for the window's answer in the run's thread; a cancelled run takes the
    // answer that does least: no, cancelled, nothing shown.
    SyncRun::Prompts relay;
    relay.message = [this, prompts](const QString &text, SyncRun::Icon icon) {
        // The answer means nothing here; asking makes the run wait until the message has been
        // dealt with.
        m_thread->ask<bool>(
            [this, prompts, text, icon] {
                applyPendingUpdates();
                prompts.message(text, icon);
                return true;
            },
            false);
    };
    relay.question = [this, prompts](const QString &caption, const QString &text) {
        return m_thread->ask<bool>(
            [this, prompts, caption, text] {
                applyPendingUpdates();
                return prompts.question(caption, text);
            },
            false);
    };
    relay.information = [this, prompts](const QString &caption, const QString &text) {
        m_thread->ask<bool>(
            [this, prompts, caption, text] {
                applyPendingUpdates();
                prompts.information(caption, text);
                return true;
            },
            false);
    };
    relay.chooseBases = [this, prompts](QList<SyncExchange::BaseEntry> &entries) {
        using Choice = std::optional<QList<SyncExchange::BaseEntry>>;
        const Choice chosen = m_thread->ask<Choice>(
            [this, prompts, offered = entries]() mutable -> Choice {
                // The window works on its own copy of the list. The run's entries are replaced
                // only after a yes, and a refusal and a cancel both come back as no value.
                applyPendingUpdates();
                if (!prompts.chooseBases(offered))
                    return std::nullopt;
                return offered;
            },
            std::nullopt);
        if (!chosen)
            return false;
        entries = *chosen;
        return true;
    };
    // SyncRun tests whether this prompt is set before using it, so a missing one has to stay
    // missing and not be wrapped.
    if (prompts.refreshCatalogue) {
        // Cancelled, the run reads the bases folder itself.
        relay.refreshCatalogue = [this, prompts](const BaseFiles::Examined &examined) {
            return m_thread->ask<BaseNamesRead>(
                [prompts, examined] { return prompts.refreshCatalogue(examined); }, BaseNamesRead());
        };
    }
    return relay;
}

void SyncJob::threadEnded()
{
    // Whatever is still queued is shown before finished(), so a listener has the whole log by
    // then.
    applyPendingUpdates();
    emit finished(m_error);
}
