#pragma once

#include "ServiceStream.h"

namespace quillo::devicesim {

// com.apple.mobile.notification_proxy: accepts observe and post requests and never
// relays a notification; enough for clients that subscribe to install notices.
class NotificationProxy {
public:
    void serve(ServiceStream& stream) const;
};

}  // namespace quillo::devicesim
