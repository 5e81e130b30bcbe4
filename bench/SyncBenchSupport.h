#pragma once

#include "PeerProcess.h"
#include "platform/SettingsStore.h"
#include "sync/FtpClient.h"
#include "sync/SyncRun.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class BaseCatalogue;
class SyncJob;

// What the synchronisation's benchmarks put on the maker's server and into the users' program
// folders: word bases of 5,000 words (some 62 KB each) and a template file of 5,000 lines.
namespace SyncBenchData {

constexpr int wordsPerBase = 5000;
constexpr int templateLines = 5000;

// The file name of base number n on both sides.
QString baseName(int number);
// The bytes of base number n, with one word line more at its end when one is given.
QByteArray base(int number, const QByteArray &extraLine = {});
// The maker's template file.
QByteArray templates();

// Writes the bytes to the file, replacing it; aborts when it cannot.
void write(const QString &path, const QByteArray &bytes);
// Empties the folder (made when missing) of everything in it.
void empty(const QString &folder);

} // namespace SyncBenchData

// The maker's server: a local pyftpdlib (the tests' server script, with its fix for concurrent
// sessions in active mode) serving a folder to one account.
class BenchFtpServer
{
public:
    explicit BenchFtpServer(const QString &root);

    FtpSettings connection() const;
    // The connection to a server of this kind at the port.
    static FtpSettings connectionAt(int port);
    // The URL of a path on the server, for curl.
    QString url(const QString &path) const;
    // curl's account option.
    QString account() const;

private:
    QString m_root;
    std::unique_ptr<PeerProcess> m_process;
};

// One user of the maker's server: a program folder and a settings store of their own, with a profile
// that was sent already, and a synchronisation run as the window starts it (a SyncJob with the
// window's questions answered: no update wanted, every base taken), bases checked, no update looked
// for, the catalogue of the folder rebuilt where the window rebuilds it.
class BenchUser
{
public:
    explicit BenchUser(const QString &programFolder);
    ~BenchUser();

    const QString &folder() const { return m_folder; }

    // The window started over the program folder as it is: its catalogue built from the bases.
    void startWindow();

    // Runs one synchronisation and waits for its end; gives its milliseconds, from the start to the
    // end of the run's thread. Aborts when the run fails.
    double synchronise(const FtpSettings &connection);
    // The last run's result message and new words.
    const QString &message() const { return m_message; }
    int newWords() const;
    // When the last run took the server's lock and when it gave it back, in milliseconds of the
    // system's monotonic clock (the same for every program of the machine); -1 when it did not.
    qint64 lockTaken() const { return m_lockTaken; }
    qint64 lockReleased() const { return m_lockReleased; }
    // Whether the last run gave up waiting for the lock and left the templates and bases alone.
    bool gaveUpWaiting() const { return m_gaveUpWaiting; }

private:
    QString m_folder;
    SettingsStore m_store;
    std::unique_ptr<BaseCatalogue> m_catalogue;
    std::unique_ptr<SyncJob> m_job;
    QString m_message;
    qint64 m_lockTaken = -1;
    qint64 m_lockReleased = -1;
    bool m_gaveUpWaiting = false;
};

// Runs curl in one session (one process, the operations joined by --next, so the connection is kept)
// with the operations given, each a list of arguments for curl; gives the sum of curl's own times of
// the operations, in milliseconds. In active mode with PORT, as the program's client. Aborts when
// curl fails.
double curlSession(const BenchFtpServer &server, const QList<QStringList> &operations);

// The milliseconds to put each file on the disk, written without a sync.
double syncFiles(const QStringList &paths);
