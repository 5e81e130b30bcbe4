#include "platform/TaskGroup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(TaskGroup, DoesEveryTaskGiven)
{
    std::vector<int> done(100, 0);
    TaskGroup group(4);
    for (size_t i = 0; i < done.size(); ++i)
        group.run([&done, i] { done[i] = int(i) + 1; });
    group.finish();
    for (size_t i = 0; i < done.size(); ++i)
        EXPECT_EQ(done[i], int(i) + 1) << i;
}

TEST(TaskGroup, TheFirstFailureInTheOrderGivenIsThrownAfterEveryTaskIsDone)
{
    std::atomic<int> done = 0;
    TaskGroup group(4);
    // The second task fails long after the fourth has.
    group.run([&] { ++done; });
    group.run([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ++done;
        throw std::runtime_error("second");
    });
    group.run([&] { ++done; });
    group.run([&] {
        ++done;
        throw std::runtime_error("fourth");
    });
    for (int i = 0; i < 10; ++i)
        group.run([&] { ++done; });
    try {
        group.finish();
        FAIL() << "no failure thrown";
    } catch (const std::runtime_error &failure) {
        EXPECT_STREQ(failure.what(), "second");
    }
    EXPECT_EQ(done, 14);
}

TEST(TaskGroup, TakesNewTasksAfterFinishing)
{
    TaskGroup group(2);
    group.run([] { throw std::runtime_error("first round"); });
    EXPECT_THROW(group.finish(), std::runtime_error);
    int done = 0;
    group.run([&] { done = 1; });
    EXPECT_NO_THROW(group.finish());
    EXPECT_EQ(done, 1);
}

TEST(TaskGroup, DestroyedItWaitsForItsTasksAndDropsTheirFailures)
{
    std::atomic<int> done = 0;
    {
        TaskGroup group(3);
        for (int i = 0; i < 6; ++i) {
            group.run([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                ++done;
                throw std::runtime_error("dropped");
            });
        }
    }
    EXPECT_EQ(done, 6);
}

// Tasks that give tasks to groups of their own and wait for them each get a thread, however many
// groups are busy at once: here every inner task runs until all of them run together.
TEST(TaskGroup, ATaskMayWaitForTasksOfAGroupOfItsOwn)
{
    constexpr int outer = 4;
    constexpr int inner = 3;
    std::mutex mutex;
    std::condition_variable allRunning;
    int running = 0;
    std::atomic<int> together = 0;
    TaskGroup group(outer);
    for (int i = 0; i < outer; ++i) {
        group.run([&] {
            TaskGroup own(inner);
            for (int j = 0; j < inner; ++j) {
                own.run([&] {
                    std::unique_lock lock(mutex);
                    if (++running == outer * inner)
                        allRunning.notify_all();
                    if (allRunning.wait_for(lock, std::chrono::seconds(20), [&] { return running == outer * inner; }))
                        ++together;
                });
            }
            own.finish();
        });
    }
    group.finish();
    EXPECT_EQ(together, outer * inner);
}

// Work done aside gives its result or what it threw, on another thread; dropped, it waits for the
// work, which may use what its caller keeps until then.
TEST(AsideWork, GivesTheResultOrTheFailureAndIsWaitedForWhenDropped)
{
    AsideWork<std::thread::id> where([] { return std::this_thread::get_id(); });
    EXPECT_NE(where.get(), std::this_thread::get_id());

    AsideWork<int> failing([]() -> int { throw std::runtime_error("no result"); });
    EXPECT_THROW(failing.get(), std::runtime_error);

    std::atomic<bool> done = false;
    {
        AsideWork<void> slow([&done] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            done = true;
        });
    }
    EXPECT_TRUE(done);

    // Given another, it waits for the work it had.
    std::atomic<int> finished = 0;
    AsideWork<void> work([&finished] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ++finished;
    });
    work = AsideWork<void>();
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(work.valid());
}

} // namespace
