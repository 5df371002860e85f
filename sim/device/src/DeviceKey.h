#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quillo::devicesim {

// The device's RSA public key in PEM PKCS#1 form ("BEGIN RSA PUBLIC KEY"), which a host
// needs to build the certificates of a new pair record. Made once per device and kept in
// the device's folder.
std::optional<std::string> loadOrCreateDevicePublicKey(const std::filesystem::path& file);

}  // namespace quillo::devicesim
