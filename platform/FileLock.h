#pragma once

#include "platform/GrumbexError.h"

#include <QString>

#include <chrono>

// An exclusive lock on one file of the program's folders, held by a change from the moment it reads
// the file to the moment its new version has been renamed over it. Another copy of the program, or
// another thread of this one, that changes the same file waits for it, and then reads the result.
//
// The locks of a folder are bytes of one lock file in it, ".grumbex.lock", one byte per file name
// (letter case folded, as the program folder matches names), taken as open-file-description locks:
// a lock belongs to its own opening of that file, so two locks in one process exclude each other
// as two processes' locks do, and the system drops a lock when its holder ends, killed too. The lock
// file stays empty and is never removed.
//
// A folder that this user cannot write takes no lock file, and no change of a file in it can be
// made by this user either: the lock then holds nothing (isHeld() is false), and the change fails
// at its write with its own error.
//
// A thread must not lock a file that it holds already: the second lock waits for the first.
class FileLock
{
public:
    // Another holder kept the file past the time-out: names the file; nothing has been changed.
    class BusyError : public GrumbexError
    {
    public:
        explicit BusyError(const QString &path);
        const QString &path() const { return m_path; }

    private:
        QString m_path;
    };

    static constexpr std::chrono::milliseconds defaultTimeout { 2000 };

    // Waits up to the time-out for the lock of the file; throws BusyError when it is still held
    // then, and GrumbexError naming the lock file when that cannot be opened although the folder
    // can be written.
    explicit FileLock(const QString &path, std::chrono::milliseconds timeout = defaultTimeout);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    const QString &path() const { return m_path; }
    bool isHeld() const { return m_fd >= 0; }

    // The name of the lock file in each folder.
    static constexpr char16_t lockFileName[] = u".grumbex.lock";

private:
    QString m_path;
    int m_fd = -1;
};
