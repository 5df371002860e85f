/*
 * Draws identifiers and bytes from std::random_device, with a new one per call.
 */
#include "RandomId.h"

#include <random>

namespace quillo::devicesim {

std::string randomId() {
    std::random_device random;
    std::uniform_int_distribution<int> digit(0, 15);
    std::string id;
    // 32 hex digits with a dash before digits 8, 12, 16 and 20 give the 36-character 8-4-4-4-12
    // form.
    for (int i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20)
            id += '-';
        id += "0123456789ABCDEF"[digit(random)];
    }
    return id;
}

std::vector<std::uint8_t> randomBytes(std::size_t n) {
    std::random_device random;
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<std::uint8_t> bytes(n);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(byte(random));
    return bytes;
}

}  // namespace quillo::devicesim
