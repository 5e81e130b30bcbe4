#pragma once

#include "platform/SettingsStore.h"
#include "sync/FtpClient.h"
#include "sync/SyncJob.h"
#include "sync/SyncRun.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A user of the maker's server in a test: a program folder and a settings store of their own, a
// saved profile that is still to be sent, and a synchronisation job whose messages and log are kept.
// The folder starts with a template line and a base of the user's own ("Своя N" in "BD/userN.txt").
class SyncUser
{
public:
    explicit SyncUser(int number);

    QString path(const QString &name = {}) const;
    void writeLines(const QString &name, const QStringList &lines) const;
    QStringList readLines(const QString &name) const;
    QByteArray readBytes(const QString &name) const;

    // Starts a run; synchronise() starts one and waits until it is over (false when it never ends).
    void start(const SyncRun::Options &options, const FtpSettings &connection);
    bool waitForEnd(int milliseconds = 120000);
    bool synchronise(const SyncRun::Options &options, const FtpSettings &connection);

    // The run's log as the window shows it.
    QString logText() const { return log.join(u'\n'); }

    QTemporaryDir folder;
    SettingsStore store;
    std::unique_ptr<SyncJob> job;
    SyncRun::Prompts prompts;
    QStringList messages;
    QStringList log;
    QString error;
    bool finished = false;
};
