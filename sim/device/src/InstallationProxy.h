#pragma once

#include "Plist.h"
#include "ServiceStream.h"

#include <string>

namespace quillo::devicesim {

class VirtualDevice;

// com.apple.mobile.installation_proxy: Browse (paged, filtered by type and bundle ids,
// reduced to the requested attributes), Lookup, Install/Upgrade of a package uploaded to
// the media area, and Uninstall, each answered with the status stream a device sends.
// As on a phone, a package must carry an application-identifier entitlement, and it may
// replace an installed app only when that entitlement is the installed app's; the app's
// data container survives such an upgrade.
// Armed faults make an install or uninstall fail, stall before "Complete", or drop the
// connection after its first status.
class InstallationProxy {
public:
    static constexpr std::size_t kBrowsePageSize = 5;

    explicit InstallationProxy(VirtualDevice& device) : device_(device) {}

    void serve(ServiceStream& stream);

private:
    // Each returns false when the connection is to be closed.
    bool browse(ServiceStream& stream, const Plist& options) const;
    bool lookup(ServiceStream& stream, const Plist& options) const;
    bool install(ServiceStream& stream, const Plist& request);
    bool uninstall(ServiceStream& stream, const Plist& request);
    // Attributes of an app as a client asked for them.
    Plist present(const Plist& record, const Plist& options) const;
    // Keeps the connection open without answering, until the client gives up.
    static bool stall(ServiceStream& stream);

    VirtualDevice& device_;
};

}  // namespace quillo::devicesim
