#pragma once

#include "sync/FtpReplyParser.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class FtpClient;
class SyncProgress;

// The lock that a synchronisation holds on the server's shared files, the templates and the bases,
// from before it reads them for an exchange to after it has written them back, so that two users'
// read-merge-write cycles never overwrite each other's lines. (A run whose look at the listings finds
// nothing to exchange reads no shared file and writes none: it takes no lock.) It is the folder
// "GXsync.lock" in the server's root, made with MKD, which servers make at once or refuse when it
// exists, and removed with RMD. Copies of the program that know nothing of it pass it over, as they
// pass over any folder of the root.
class ServerLock
{
public:
    struct Timing
    {
        // How long a run waits for another user's lock before it leaves the exchange to its next run.
        std::chrono::milliseconds wait { 60000 };
        // The pauses between tries double from the first to the longest, each made up to a half
        // shorter or longer at random, so that users who wait together do not try in step.
        std::chrono::milliseconds firstPause { 250 };
        std::chrono::milliseconds longestPause { 2000 };
        // A lock older than this was left by a run that never ended (a program killed, a connection
        // lost) and is broken. Generous, since the server's clock and this one may be apart.
        std::chrono::milliseconds stale { std::chrono::minutes(10) };
        // While a run waits, a refused try is taken as the same lock still standing; the root is
        // listed again, to see whether a lock stands at all and since when, this long after it was
        // last listed.
        std::chrono::milliseconds recheck { 10000 };
    };

    static const QString folderName;

    ServerLock(FtpClient *client, SyncProgress *progress, const Timing &timing);

    // Takes the lock from the server's root folder. False when another user's lock stood for the
    // whole wait (told in the log). A server that refuses to make the folder while none stands is told
    // in the log too; the run then goes on without the lock, as copies that know none do.
    bool acquire();
    // The reply to a first "MKD" of the lock that the run wrote together with other commands, a
    // listing of the root among them: acquire() starts from it (and, when it was refused, from that
    // listing), and a lock it made is held from now on.
    void tried(const FtpReply &made);
    bool isHeld() const { return m_held; }
    // Removes the lock, named from the server's current folder ("GXsync.lock" from the root).
    void release(const QString &path);
    // Removes the lock from the server's current folder ("GXsync.lock" from the root) in the same
    // write as the goodbye, and ends the connection.
    void releaseAndQuit();
    // The same from the folder the server goes to first ("..", from the folder of bases), its change
    // written in the same write too; `changed` is called once the server has changed folder. A
    // refused change of folder fails with the lock still held, since it was named from the wrong
    // folder. Without the lock held, the change of folder and the goodbye go in one write all the
    // same. `written` is called once the commands are written.
    void changeFolderReleaseAndQuit(
        const QString &folder, const std::function<void()> &changed, const std::function<void()> &written);
    // After a failure, from wherever the run stopped: from the root, or from the folder of bases.
    void releaseFromAnyFolder();

private:
    FtpClient *m_client;
    SyncProgress *m_progress;
    Timing m_timing;
    bool m_held = false;
    std::optional<FtpReply> m_tried;
};
