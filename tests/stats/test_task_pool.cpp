// The background task pool: order, concurrency, and tasks posted while every thread works.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Event.h"
#include "stats/TaskPool.h"

using Clock = std::chrono::steady_clock;

namespace {

// A task that notes when it started and then waits until it is released.
struct BlockingTask {
    Event started{Event::Reset::Manual};
    Event release{Event::Reset::Manual};
    std::atomic<int64_t> startedAtMs{-1};

    static void* Run(void* argument) {
        auto* task = static_cast<BlockingTask*>(argument);
        task->startedAtMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
                .count();
        task->started.Set();
        task->release.Wait();
        return nullptr;
    }
};

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
        .count();
}

TEST(TaskPool, FourTasksRunAtOnceAndAFifthWaitsForAFreeThread) {
    StartTaskPool();
    StartTaskPool();  // a second start changes nothing
    // Static: a released task may still be returning from its wait when the test ends.
    static BlockingTask tasks[kTaskPoolThreads + 1];
    for (int i = 0; i < kTaskPoolThreads; ++i) {
        PostTask(&BlockingTask::Run, &tasks[i]);
    }
    for (int i = 0; i < kTaskPoolThreads; ++i) {
        ASSERT_TRUE(tasks[i].started.Wait(10000)) << "task " << i;
    }
    BlockingTask& extra = tasks[kTaskPoolThreads];
    PostTask(&BlockingTask::Run, &extra);
    EXPECT_FALSE(extra.started.Wait(300));  // every thread is busy

    const int64_t freedAt = NowMs();
    tasks[0].release.Set();
    ASSERT_TRUE(extra.started.Wait(10000));
    // The freed thread finds the task at its next look, within about a second.
    EXPECT_LE(extra.startedAtMs - freedAt, 3000);
    for (BlockingTask& task : tasks) {
        task.release.Set();
    }
}

TEST(TaskPool, TasksRunInPostingOrder) {
    StartTaskPool();
    // With one thread left free the tasks run one after another, so they finish in the order
    // the pool hands them out.
    static BlockingTask blockers[kTaskPoolThreads - 1];
    for (BlockingTask& blocker : blockers) {
        PostTask(&BlockingTask::Run, &blocker);
        ASSERT_TRUE(blocker.started.Wait(10000));
    }
    static std::mutex orderLock;
    static std::vector<int> order;
    static int values[6] = {0, 1, 2, 3, 4, 5};
    const int64_t postedAt = NowMs();
    for (int& value : values) {
        PostTask(
            [](void* argument) -> void* {
                std::lock_guard<std::mutex> guard(orderLock);
                order.push_back(*static_cast<int*>(argument));
                return nullptr;
            },
            &value);
    }
    EXPECT_GE(NowMs() - postedAt, 6 * 50 - 5);  // each post blocks its caller for 50 ms
    for (int wait = 0; wait < 1000; ++wait) {
        {
            std::lock_guard<std::mutex> guard(orderLock);
            if (order.size() == 6) {
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (BlockingTask& blocker : blockers) {
        blocker.release.Set();
    }
    std::lock_guard<std::mutex> guard(orderLock);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

}  // namespace
