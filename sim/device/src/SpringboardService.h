#pragma once

#include "ServiceStream.h"

namespace quillo::devicesim {

class VirtualDevice;

// com.apple.springboardservices: icon PNG data of installed apps (a plain drawn icon for
// apps that brought none) and an empty icon state. Answers are binary plists.
class SpringboardService {
public:
    explicit SpringboardService(VirtualDevice& device) : device_(device) {}

    Plist handle(const Plist& request) const;
    void serve(ServiceStream& stream) const;

private:
    VirtualDevice& device_;
};

}  // namespace quillo::devicesim
