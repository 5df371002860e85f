#pragma once

#include "Plist.h"

#include <openssl/evp.h>

#include <optional>
#include <string>

namespace quillo::devicesim {

// The pair record a host makes when it pairs with a device, for devices that start out
// paired: a new host id, the host's root authority and host certificate with their private
// keys, and the device's certificate for its public key, all in PEM, plus the system BUID
// and the device's Wi-Fi address. The device keeps the certificates of the hosts it
// trusts; the host keeps the whole record.
std::optional<Plist> makeHostPairRecord(EVP_PKEY* deviceKey, const std::string& systemBuid,
                                        const std::string& wifiAddress);

}  // namespace quillo::devicesim
