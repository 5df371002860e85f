#pragma once

#include "Certificates.h"

#include <filesystem>

namespace quillo::devicesim {

// The device's RSA key pair. Hosts get its public half (DevicePublicKey) to make the
// device's certificate at pairing; the private half serves lockdown's TLS. Made once per
// device and kept in the device's folder. Empty when it can be neither read nor made.
Key loadOrCreateDeviceKey(const std::filesystem::path& file);

}  // namespace quillo::devicesim
