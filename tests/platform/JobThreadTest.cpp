#include "platform/JobThread.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Jobs one after the other go to the one thread kept for them; each job's objects left for
// deletion are gone when the window hears that the job is over, and a job is never started on top
// of another.
TEST(JobThread, JobsOneAfterTheOtherShareTheirThreadAndLeaveNothingBehind)
{
    JobThread jobs;
    int finishedCount = 0;
    QObject::connect(&jobs, &JobThread::finished, [&] { ++finishedCount; });

    QThread *firstThread = nullptr;
    QPointer<QObject> left;
    ASSERT_TRUE(jobs.start([&] {
        firstThread = QThread::currentThread();
        auto *leftover = new QObject;
        left = leftover;
        leftover->deleteLater();
        // Handed to the window before the end, and so heard before it.
        jobs.toWindow([&] { EXPECT_EQ(finishedCount, 0); });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }));
    EXPECT_TRUE(jobs.isRunning());
    EXPECT_FALSE(jobs.start([] {}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return finishedCount == 1; }, 10000));
    EXPECT_FALSE(jobs.isRunning());
    EXPECT_NE(firstThread, QThread::currentThread());
    EXPECT_TRUE(left.isNull());

    QThread *secondThread = nullptr;
    ASSERT_TRUE(jobs.start([&] { secondThread = QThread::currentThread(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return finishedCount == 2; }, 10000));
    EXPECT_EQ(secondThread, firstThread);
}

// Destroyed during a job, it cancels the job and waits for it; its thread ends with it.
TEST(JobThread, DestroyedItCancelsAndWaitsForTheJob)
{
    std::atomic<bool> cancelled = false;
    std::atomic<bool> ended = false;
    {
        JobThread jobs;
        std::atomic<bool> started = false;
        jobs.start([&] {
            jobs.setCancelHandler([&] { cancelled = true; });
            started = true;
            while (!jobs.isCancelled())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ended = true;
        });
        while (!started)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(ended);
}

} // namespace

// The jobs hand what they report to the test's thread through its event loop.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
