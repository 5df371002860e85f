// A sticky wake-up flag on a condition variable: a Wake that comes before the Wait is not
// lost. What message loops wait on when no windowing system gives them events.
#pragma once

#include <condition_variable>
#include <mutex>

class WakeSignal {
public:
    // Waits until Wake is called or `timeoutMs` passes (-1: no limit), then clears the flag.
    void Wait(int timeoutMs);
    // Callable from any thread.
    void Wake();

private:
    std::mutex mutex_;
    std::condition_variable wakeup_;
    bool woken_ = false;  // guarded by mutex_
};
