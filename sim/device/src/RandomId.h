#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quillo::devicesim {

// A random identifier in the upper-case 8-4-4-4-12 hex form lockdown uses for host ids,
// system BUIDs and session ids.
std::string randomId();
// n random bytes.
std::vector<std::uint8_t> randomBytes(std::size_t n);

}  // namespace quillo::devicesim
