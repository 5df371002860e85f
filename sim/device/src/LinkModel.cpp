/*
 * Blocks calling threads to imitate link latency and a bandwidth shared by all of a device's
 * connections.
 */
#include "LinkModel.h"

#include <thread>

namespace quillo::devicesim {

void LinkModel::roundTrip() const {
    if (settings_.roundTrip.count() > 0)
        std::this_thread::sleep_for(settings_.roundTrip);
}

// Each chunk books the next free slot: busyUntil_ becomes max(busyUntil_, now) plus the transfer
// time. At 1,000,000 bytes/s, two threads each sending 500,000 bytes at once wake at now+0.5 s and
// now+1 s.
void LinkModel::carry(std::size_t bytes) {
    if (settings_.bytesPerSecond <= 0 || bytes == 0)
        return;
    const auto cost = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(static_cast<double>(bytes) / settings_.bytesPerSecond));
    std::chrono::steady_clock::time_point done;
    {
        std::lock_guard lock(mutex_);
        const auto now = std::chrono::steady_clock::now();
        busyUntil_ = std::max(busyUntil_, now) + cost;
        done = busyUntil_;
    }
    std::this_thread::sleep_until(done);
}

}  // namespace quillo::devicesim
