#include "platform/FileLock.h"
#include "QtPrinters.h"
#include "TestFolder.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Whether the lock of the file can be had within a short wait.
bool lockable(const QString &path)
{
    try {
        const FileLock lock(path, 50ms);
        return lock.isHeld();
    } catch (const FileLock::BusyError &) {
        return false;
    }
}

// Another copy of the program holding the lock of a file until it is killed.
class LockHolder
{
public:
    explicit LockHolder(const QString &path)
    {
        m_process.start(QStringLiteral(LOCK_HOLDER_PATH), { path });
        m_process.waitForReadyRead(30000);
        m_said = m_process.readLine().trimmed();
    }
    ~LockHolder()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;

    QByteArray said() const { return m_said; }
    void killHard() { ::kill(pid_t(m_process.processId()), SIGKILL), m_process.waitForFinished(); }

private:
    QProcess m_process;
    QByteArray m_said;
};

class FileLockTest : public testing::Test
{
protected:
    TestFolder m_folder;
};

} // namespace

TEST_F(FileLockTest, AnotherThreadWaitsAndIsToldTheFileByName)
{
    const QString path = m_folder.path(u"DontUsed.lst"_s);
    std::atomic<bool> held = false;
    std::atomic<bool> release = false;
    std::thread holder([&] {
        const FileLock lock(path);
        held = true;
        while (!release)
            std::this_thread::sleep_for(1ms);
    });
    while (!held)
        std::this_thread::sleep_for(1ms);

    const auto started = std::chrono::steady_clock::now();
    try {
        const FileLock lock(path, 200ms);
        ADD_FAILURE() << "two threads held the lock at once";
    } catch (const FileLock::BusyError &error) {
        EXPECT_EQ(error.path(), path);
        EXPECT_TRUE(error.text().contains(path));
    }
    EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms) << "it gave up before its time";

    release = true;
    holder.join();
    EXPECT_TRUE(lockable(path)) << "released with its holder";
}

// Threads that each read a number from a file and write it back raised by one, under the lock,
// lose no raise.
TEST_F(FileLockTest, ThreadsChangingOneFileLoseNothing)
{
    const QString path = m_folder.path(u"count.txt"_s);
    m_folder.writeBytes(u"count.txt"_s, "0");
    constexpr int threads = 4;
    constexpr int raises = 50;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < raises; ++i) {
                const FileLock lock(path, 10s);
                QFile file(path);
                file.open(QIODevice::ReadOnly);
                const int count = file.readAll().toInt();
                file.close();
                std::this_thread::yield();
                file.open(QIODevice::WriteOnly | QIODevice::Truncate);
                file.write(QByteArray::number(count + 1));
            }
        });
    }
    for (std::thread &worker : workers)
        worker.join();
    EXPECT_EQ(m_folder.readBytes(u"count.txt"_s), QByteArray::number(threads * raises));
}

// Between processes as between threads; and the system drops the lock of a copy that is killed.
TEST_F(FileLockTest, AnotherProcessHoldsItUntilItIsKilled)
{
    const QString path = m_folder.path(u"SMTP.ini"_s);
    LockHolder other(path);
    ASSERT_EQ(other.said(), "held");
    EXPECT_FALSE(lockable(path));
    EXPECT_FALSE(lockable(m_folder.path(u"smtp.INI"_s))) << "names are matched without regard to case";
    EXPECT_TRUE(lockable(m_folder.path(u"BDload.ini"_s))) << "another file of the folder is free";

    other.killHard();
    EXPECT_TRUE(lockable(path));
}

TEST_F(FileLockTest, LocksOfDifferentFilesAreHeldTogether)
{
    const FileLock mask(m_folder.path(u"Mask.txt"_s));
    const FileLock unused(m_folder.path(u"DontUsed.lst"_s));
    EXPECT_TRUE(mask.isHeld());
    EXPECT_TRUE(unused.isHeld());
    EXPECT_FALSE(m_folder.exists(u"Mask.txt"_s)) << "the lock makes no file of the locked name";
}

// Nobody can write there, so there is nothing to guard: the change fails at its own write.
TEST_F(FileLockTest, AFolderThatCannotBeWrittenTakesNoLock)
{
    const FileLock lock(m_folder.path(u"no such folder/BDload.ini"_s));
    EXPECT_FALSE(lock.isHeld());
}
