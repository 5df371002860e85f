/*
 * Runs the background task pool. PostTask appends a function and argument to the shared queue and
 * pulses the pool's event. Each detached ProcessThread loop waits on that event for at most a
 * second, then takes the front task under the lock and runs it outside the lock.
 */
#include "stats/TaskPool.h"

#include <deque>
#include <mutex>
#include <thread>

#include "common/Trace.h"
#include "platform/Event.h"
#include "platform/Ticks.h"

namespace {

constexpr uint32_t kIdleLookMs = 1000;
constexpr uint32_t kPostPauseMs = 50;

struct Task {
    TaskFunction function;
    void* argument;
};

struct Pool {
    std::mutex lock;  // guards tasks
    std::deque<Task> tasks;
    Event wake{Event::Reset::Manual};
};

// Created once and never destroyed: its threads run until the process ends.
Pool& ThePool() {
    static Pool* pool = new Pool;
    return *pool;
}

}  // namespace

void StartTaskPool() {
    static std::once_flag started;
    std::call_once(started, [] {
        ThePool();
        for (int i = 0; i < kTaskPoolThreads; ++i) {
            std::thread(ProcessThread).detach();
        }
    });
}

void PostTask(TaskFunction function, void* argument) {
    Pool& pool = ThePool();
    {
        std::lock_guard<std::mutex> guard(pool.lock);
        pool.tasks.push_back({function, argument});
        pool.wake.Pulse();
    }
    SleepMs(kPostPauseMs);
}

void ProcessThread() {
    TraceLog("%s[%d]  Start ProcessThread\n", "ProcessThread", __LINE__);
    Pool& pool = ThePool();
    for (;;) {
        pool.wake.Wait(kIdleLookMs);
        Task task;
        {
            std::lock_guard<std::mutex> guard(pool.lock);
            if (pool.tasks.empty()) {
                // With nothing queued the thread goes back to waiting. One pulse can wake several
                // threads, but only one of them gets each task.
                continue;
            }
            task = pool.tasks.front();
            pool.tasks.pop_front();
        }
        task.function(task.argument);
    }
}
