#pragma once

#include "Plist.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillo::devicesim {

// What the installer needs from an IPA: the app's Info.plist (XML or binary), the
// entitlements it was signed with (Payload/<X>.app/archived-expanded-entitlements.xcent),
// its largest top-level PNG icon and the unpacked size of the app.
struct IpaContents {
    Plist infoPlist;
    Plist entitlements;  // empty when the package has none
    std::vector<std::uint8_t> icon;
    std::uint64_t unpackedSize = 0;
};

class IpaReader {
public:
    // Entries the reader loads into memory are limited to this size.
    static constexpr std::uint64_t kMaxEntrySize = 10u << 20;

    struct Failure {
        std::string error;        // installation_proxy error name
        std::string description;  // human-readable detail
    };

    // The contents, or the failure as a device reports it.
    static std::optional<IpaContents> read(const std::filesystem::path& package, Failure& failure);
};

}  // namespace quillo::devicesim
