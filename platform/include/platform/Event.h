// A signalled/unsignalled flag that threads wait for: manual-reset (stays set until Reset)
// or auto-reset (one waiter takes the signal and it clears).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

class Event {
public:
    enum class Reset { Manual, Auto };

    explicit Event(Reset mode, bool initiallySet = false);

    void Set();
    void Reset();
    // Wakes the threads waiting now (one for auto-reset) and leaves the event unset.
    void Pulse();
    // True when the event was signalled within `timeoutMs`.
    bool Wait(uint32_t timeoutMs);
    bool Wait();

    static constexpr uint32_t kInfinite = 0xFFFFFFFF;

private:
    bool WaitLocked(std::unique_lock<std::mutex>& lock, uint32_t timeoutMs);

    const enum Reset mode_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool set_;
    // Counts pulses so that a waiter present at a pulse is released even though the event
    // is unset again before it runs.
    uint64_t pulses_ = 0;
    uint32_t pendingPulseWakes_ = 0;
};
