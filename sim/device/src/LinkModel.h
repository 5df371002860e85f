#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>

namespace quillo::devicesim {

// Cost of the USB link between the host and one device: a fixed delay per request/answer
// round trip and a bandwidth that all connections to the device share. Both default to
// zero, which means an ideal link.
class LinkModel {
public:
    struct Settings {
        std::chrono::microseconds roundTrip{0};
        double bytesPerSecond = 0;  // 0: unlimited
    };

    LinkModel() = default;
    explicit LinkModel(Settings settings) : settings_(settings) {}

    // Called once when a device turns from reading a request to answering it.
    void roundTrip() const;
    // Called for every chunk that crosses the link; blocks until the shared link had time
    // to carry it.
    void carry(std::size_t bytes);

private:
    Settings settings_;
    std::mutex mutex_;
    std::chrono::steady_clock::time_point busyUntil_{};
};

}  // namespace quillo::devicesim
