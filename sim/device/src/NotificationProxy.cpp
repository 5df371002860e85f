/*
 * Reads requests until the connection ends and answers none of them except Shutdown, which gets a
 * binary ProxyDeath reply before the service returns.
 */
#include "NotificationProxy.h"

namespace quillo::devicesim {

void NotificationProxy::serve(ServiceStream& stream) const {
    for (;;) {
        const Plist request = stream.readPlist();
        if (!stream.ok())
            return;
        if (request.string("Command") == "Shutdown") {
            Plist answer = Plist::dict();
            answer.set("Command", "ProxyDeath");
            stream.writePlist(answer, ServiceStream::Format::Binary);
            return;
        }
    }
}

}  // namespace quillo::devicesim
