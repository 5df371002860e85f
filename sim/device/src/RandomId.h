#pragma once

#include <string>

namespace quillo::devicesim {

// A random identifier in the upper-case 8-4-4-4-12 hex form lockdown uses for host ids,
// system BUIDs and session ids.
std::string randomId();

}  // namespace quillo::devicesim
