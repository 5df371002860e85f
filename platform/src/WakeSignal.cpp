/*
 * Wait clears the flag whenever it returns, timed out or not, so several Wakes before a Wait end
 * just that one Wait.
 */
#include "platform/WakeSignal.h"

#include <chrono>

void WakeSignal::Wait(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto woken = [this] { return woken_; };
    if (timeoutMs < 0) {
        wakeup_.wait(lock, woken);
    } else {
        wakeup_.wait_for(lock, std::chrono::milliseconds(timeoutMs), woken);
    }
    woken_ = false;
}

void WakeSignal::Wake() {
    std::lock_guard<std::mutex> guard(mutex_);
    woken_ = true;
    wakeup_.notify_all();
}
