#include "ui/TransferRate.h"

namespace {

// The speed is measured over this much of the recent past.
constexpr uint32_t kWindowMs = 5000;
constexpr uint32_t kShortestMs = 1000;

}  // namespace

void TransferRate::Add(uint32_t tick, uint64_t bytes) {
    if (!samples_.empty() && bytes < samples_.back().bytes) {
        samples_.clear();
    }
    if (!samples_.empty() && samples_.back().tick == tick) {
        samples_.back().bytes = bytes;
        return;
    }
    samples_.push_back({tick, bytes});
    // Keep one sample older than the window, so the window is always covered.
    while (samples_.size() > 2 && tick - samples_[1].tick >= kWindowMs) {
        samples_.pop_front();
    }
}

double TransferRate::BytesPerSecond() const {
    if (samples_.size() < 2) {
        return 0;
    }
    const Sample& first = samples_.front();
    const Sample& last = samples_.back();
    uint32_t elapsed = last.tick - first.tick;
    if (elapsed < kShortestMs) {
        return 0;
    }
    return static_cast<double>(last.bytes - first.bytes) * 1000.0 / elapsed;
}
