#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace quillo::devicesim::test {

// A small IPA as a store would deliver it: Payload/<Exe>.app with Info.plist (XML or
// binary), the executable, archived-expanded-entitlements.xcent, SC_Info/<Exe>.sinf, and
// iTunesMetadata.plist at the root.
struct IpaSpec {
    std::string bundleId = "com.example.fixture";
    std::string executable = "Fixture";
    std::string displayName = "Fixture";
    std::string version = "1.0";
    std::string applicationIdentifier;  // empty: no entitlements file
    bool binaryInfoPlist = false;
    std::uint64_t executableSize = 1024;
};

// Writes the package; false when libzip fails.
bool writeIpa(const std::filesystem::path& file, const IpaSpec& spec);

}  // namespace quillo::devicesim::test
