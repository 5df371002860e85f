// The speed of one transfer, from the byte counts it reports over time: bytes per second over
// the last few seconds, so that a stall shows soon and one burst does not promise too much.
#pragma once

#include <cstdint>
#include <deque>

class TransferRate {
public:
    // A count of bytes done at `tick` (milliseconds). A count lower than the last one starts a
    // new transfer.
    void Add(uint32_t tick, uint64_t bytes);
    // 0 until two samples at least a second apart are known.
    double BytesPerSecond() const;
    void Reset() { samples_.clear(); }

private:
    struct Sample {
        uint32_t tick;
        uint64_t bytes;
    };
    std::deque<Sample> samples_;
};
