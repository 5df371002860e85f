// Lets answers that wait on purpose (stalls, bandwidth limits) end early when the store stops.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace quillo::storesim {

class StopSignal {
public:
    void Raise() {
        std::lock_guard lock(mutex_);
        raised_ = true;
        changed_.notify_all();
    }
    // Waits `duration`; false when the store stopped meanwhile.
    template <class Duration>
    bool Sleep(Duration duration) {
        std::unique_lock lock(mutex_);
        return !changed_.wait_for(lock, duration, [this] { return raised_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool raised_ = false;
};

}  // namespace quillo::storesim
