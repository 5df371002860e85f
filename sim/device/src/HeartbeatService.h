#pragma once

#include "ServiceStream.h"

namespace quillo::devicesim {

// com.apple.mobile.heartbeat: the device speaks first with {Command: "Marco", Interval}
// and repeats it every interval; whatever the host answers is read and dropped.
class HeartbeatService {
public:
    static constexpr int kIntervalSeconds = 10;

    void serve(ServiceStream& stream) const;
};

}  // namespace quillo::devicesim
