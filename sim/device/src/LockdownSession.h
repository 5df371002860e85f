#pragma once

#include "Plist.h"
#include "ServiceStream.h"

#include <optional>
#include <string>

namespace quillo::devicesim {

class VirtualDevice;

// lockdownd on port 62078: type query, values, pairing, sessions and service starts. Every
// answer repeats the request's name; refusals carry the error names a real device uses
// (PasswordProtected, InvalidHostID, SessionInactive, InvalidService, ...). A session
// switches the connection to TLS right after the StartSession answer (unless the device
// runs without TLS) and back to plain bytes after the StopSession answer.
class LockdownSession {
public:
    explicit LockdownSession(VirtualDevice& device) : device_(device) {}

    // One request in, one answer out.
    Plist handle(const Plist& request);
    void serve(ServiceStream& stream);

private:
    Plist getValue(const Plist& request, Plist answer);
    Plist pair(const Plist& request, Plist answer);
    Plist startSession(const Plist& request, Plist answer);
    Plist startService(const Plist& request, Plist answer);

    VirtualDevice& device_;
    std::string sessionId_;
    bool goodbye_ = false;
    // The trusted host whose session is to go over TLS once the answer is out.
    std::optional<Plist> tlsHost_;
    bool leaveTls_ = false;
};

}  // namespace quillo::devicesim
