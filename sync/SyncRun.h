#pragma once

#include "platform/SettingsStore.h"
#include "platform/TaskGroup.h"
#include "sync/ServerLock.h"
#include "sync/SyncExchange.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <future>
#include <optional>

class FtpClient;
class SyncProgress;

// The synchronisation with the maker's server over one FTP connection: log in, append the user's
// profile to the users list once per saved profile, exchange templates and bases, look for a newer
// program, disconnect, and tell how many new words came. The window gives the switches and answers
// the questions; the run shows its way in a SyncProgress and the FTP client's events.
//
// An error after the connection ends the run: the connection is closed, the closing steps are
// skipped and the error is thrown on to the window, which shows it. What was done stays done.
class SyncRun : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        bool checkUpdate = true; // "Проверять обновление"
        bool checkBases = true; // "Проверять базы данных"
        bool askBases = false; // "Спрашивать, какие синхронизировать"
        // The installation's public key that a release must be signed with; empty: no update is taken.
        QString updateKey {};
    };

    enum class Icon { None, Information, Warning, Error };

    // What the run asks of the window.
    struct Prompts
    {
        // A message box with an empty title and an OK button.
        std::function<void(const QString &text, Icon icon)> message;
        // A question with Yes and No and no icon; true for Yes.
        std::function<bool(const QString &caption, const QString &text)> question;
        // A box with its caption, an information icon and an OK button.
        std::function<void(const QString &caption, const QString &text)> information;
        // The base selection dialog.
        SyncExchange::ChooseBases chooseBases;
        // The window's catalogue of bases is to be rebuilt from the bases folder.
        SyncExchange::RefreshCatalogue refreshCatalogue;
    };

    // A run for the program folder given (ending with "/").
    SyncRun(FtpClient *client, const SettingsStore &store, SyncProgress *progress, QString programFolder,
        QObject *parent = nullptr);

    FtpClient *client() const { return m_client; }
    bool isRunning() const { return m_running; }
    // The words that the last run added to local files.
    int newWords() const { return m_newWords; }
    // The last run started Swaptail: the program is to end.
    bool endRequested() const { return m_endRequested; }
    // How long the run waits for another user's lock on the server's shared files.
    void setLockTiming(const ServerLock::Timing &timing) { m_lockTiming = timing; }
    // The last connection attempt failed: the next run begins its log with "Reinitialize".
    bool connectionFailed() const { return m_connectionFailed; }
    void setConnectionFailed(bool failed) { m_connectionFailed = failed; }

    // "Синхронизировать...". A press while a run is in progress is ignored.
    void run(const Options &options, const Prompts &prompts);
    // "Отменить": stops the transfer in progress and closes the connection; nothing when idle. May be
    // called from any thread.
    void cancel();

    // The FTP client's events: lines of the log and the gauge during transfers.
    void NMFTP1Status(const QString &status);
    void NMFTP1Error(int errorNumber, const QString &message);
    void NMFTP1Failure();
    void NMFTP1UnSupportedFunction();
    void NMFTP1PacketRecvd();
    void NMFTP1PacketSent();

    // The eight lines appended to the server's users list for the profile in the key, each ended by
    // CR LF, in the program's code page.
    static QByteArray profileRecord(const SettingsKey &profileKey, const QDateTime &now);
    // A date and time as the system writes them: its short date, a blank and its long time (without
    // a time zone); the time is left out at exactly midnight.
    static QString dateTimeText(const QDateTime &when);

private:
    void connectStep();
    // The steps after the profile.
    void runSteps(const Options &options, const Prompts &prompts, ServerLock &lock);
    // Steps 1 to 8: a look without the lock, and the exchange under it when the look finds something
    // to exchange. False when another user's lock stood for the whole wait: the exchange is left for
    // the next run, from the root folder.
    bool exchangeBases(const Options &options, const Prompts &prompts, ServerLock &lock);
    // The current profile as the store holds it: its key, if any, and its mark of a record sent, or
    // why the mark could not be read (raised where the mark is needed).
    struct Profile
    {
        std::optional<SettingsKey> key;
        bool sent = false;
        std::exception_ptr sentUnread;
    };
    Profile readProfile() const;
    // The transfer type and the root listing, and the profile.
    bool uploadProfile(const Prompts &prompts, Profile &profile);
    void releaseAfterFailure(ServerLock &lock);
    // Starts the closing steps' rebuild of the catalogue, to be made while the server answers the
    // goodbye; not when a stray template file in the bases folder is to go first, nor twice.
    void startClosingRebuild(const Prompts &prompts);
    void closingSteps(const Prompts &prompts);

    QString local(const QString &relativeName) const;

    FtpClient *m_client;
    const SettingsStore &m_store;
    SyncProgress *m_progress;
    // What a transfer's blocks move: the progress shown, or the look's until it is shown.
    SyncProgress *m_gauge;
    QString m_folder;
    ServerLock::Timing m_lockTiming;
    bool m_running = false;
    // The last connection attempt failed.
    bool m_connectionFailed = false;
    int m_newWords = 0;
    bool m_endRequested = false;
    // The closing steps' rebuild of the catalogue, when started ahead of the goodbye.
    AsideWork<BaseNamesRead> m_closingRebuild;
    // The exchange rebuilt the catalogue after the last base the run wrote here: the closing steps
    // need not rebuild it again (unless they remove a file from the bases folder).
    bool m_catalogueCurrent = false;
};
