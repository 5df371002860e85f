#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillo::devicesim {

// A plain home-screen icon for an app that brought none: a rounded square in a colour
// derived from the bundle id, as PNG bytes.
std::vector<std::uint8_t> drawPlainIcon(const std::string& bundleId, unsigned size = 120);

}  // namespace quillo::devicesim
