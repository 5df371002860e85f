/*
 * Implements a set/reset event on a mutex and condition variable: in auto mode one waiter consumes
 * the set, and in manual mode it stays set until Reset. Pulse wakes only the waiters already
 * waiting and leaves the event clear. It does this by bumping a counter that each waiter compares
 * with its value at start.
 */
#include "platform/Event.h"

#include <chrono>

Event::Event(enum Reset mode, bool initiallySet) : mode_(mode), set_(initiallySet) {}

void Event::Set() {
    std::lock_guard<std::mutex> guard(mutex_);
    set_ = true;
    if (mode_ == Reset::Auto) {
        changed_.notify_one();
    } else {
        changed_.notify_all();
    }
}

void Event::Reset() {
    std::lock_guard<std::mutex> guard(mutex_);
    set_ = false;
}

void Event::Pulse() {
    std::lock_guard<std::mutex> guard(mutex_);
    ++pulses_;
    // In auto mode one earlier waiter consumes the pulse; UINT32_MAX is never decremented in
    // WaitLocked, so every earlier waiter returns.
    pendingPulseWakes_ = mode_ == Reset::Auto ? 1 : UINT32_MAX;
    set_ = false;
    changed_.notify_all();
}

bool Event::Wait() {
    return Wait(kInfinite);
}

bool Event::Wait(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return WaitLocked(lock, timeoutMs);
}

bool Event::WaitLocked(std::unique_lock<std::mutex>& lock, uint32_t timeoutMs) {
    const uint64_t pulsesAtStart = pulses_;
    auto signalled = [&] { return set_ || (pulses_ != pulsesAtStart && pendingPulseWakes_ > 0); };
    if (timeoutMs == kInfinite) {
        changed_.wait(lock, signalled);
    } else if (!changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), signalled)) {
        return false;
    }
    if (set_) {
        if (mode_ == Reset::Auto) {
            set_ = false;
        }
    } else if (pendingPulseWakes_ != UINT32_MAX) {
        --pendingPulseWakes_;
    }
    return true;
}
