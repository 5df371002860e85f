/*
 * Sends a Marco plist every kIntervalSeconds. Between sends it reads and discards whatever the
 * host writes, and it returns once a write fails or a read leaves the stream broken.
 */
#include "HeartbeatService.h"

#include <chrono>

namespace quillo::devicesim {

void HeartbeatService::serve(ServiceStream& stream) const {
    Plist marco = Plist::dict();
    marco.set("Command", "Marco").set("Interval", kIntervalSeconds);
    using Clock = std::chrono::steady_clock;
    for (;;) {
        if (!stream.writePlist(marco))
            return;
        const auto next = Clock::now() + std::chrono::seconds(kIntervalSeconds);
        // Waits in slices up to the deadline, so a host answer does not shift the schedule. The
        // extra millisecond stops a truncated sub-millisecond remainder from becoming a
        // zero-timeout spin.
        while (Clock::now() < next) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
            if (!stream.waitReadable(static_cast<int>(left.count()) + 1))
                continue;
            stream.readPlist();  // the host's answer ("Polo" or anything else)
            if (!stream.ok())
                return;
        }
    }
}

}  // namespace quillo::devicesim
