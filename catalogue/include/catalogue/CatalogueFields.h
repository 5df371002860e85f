// What the catalogue answers about an app, as a repair record keeps it.
#pragma once

#include <cstdint>
#include <string>

// `type` of an answer that does not carry the key.
inline constexpr int32_t kCatalogueTypeAbsent = 101;

struct CatalogueFields {
    std::string appid;  // decimal catalogue id; empty when the catalogue does not know the app
    std::string ipaversion;
    std::string osversion;  // kept as received; nothing decides on it
    std::string appleCode;
    std::string safeCode;
    std::string loseSafeCode;  // comma-separated revoked signings
    int32_t type = 0;          // kept as received; nothing decides on it
};
