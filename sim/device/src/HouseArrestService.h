#pragma once

#include "ServiceStream.h"

namespace quillo::devicesim {

class VirtualDevice;

// com.apple.mobile.house_arrest: "VendContainer" (or "VendDocuments") with an app's bundle
// id turns the connection into AFC rooted at that app's container. An unknown app is
// answered with ApplicationLookupFailed and the connection closes.
class HouseArrestService {
public:
    explicit HouseArrestService(VirtualDevice& device) : device_(device) {}

    void serve(ServiceStream& stream) const;

private:
    VirtualDevice& device_;
};

}  // namespace quillo::devicesim
