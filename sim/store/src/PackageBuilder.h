// Generates the packages the store serves: real IPA zip archives with
// Payload/<Exe>.app/Info.plist, the executable, SC_Info/<Exe>.sinf, the entitlements of the
// new signing (archived-expanded-entitlements.xcent) and iTunesMetadata.plist. A two-part
// app gets a first archive and a second "diff" archive whose entries replace some of the
// first (the executable, the sinf and the entitlements); the second is served scrambled.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "StoreDescription.h"

namespace quillo::storesim {

struct ServedFile {
    std::string urlPath;  // "/pkg/<id>/<name>"
    std::string diskPath;
    uint64_t size = 0;
    std::string md5;  // lower-case hex of the file as served
};

struct AppPackages {
    ServedFile first;
    std::optional<ServedFile> second;  // none for a one-part app
};

class PackageBuilder {
public:
    // Files are written below `folder`, which must exist.
    explicit PackageBuilder(std::string folder) : folder_(std::move(folder)) {}

    // Builds the app's packages; the same app description always gives the same bytes.
    // Throws std::runtime_error when a file cannot be written.
    AppPackages Build(const CatalogApp& app) const;

    // The entitlements text the first part carries before the second part replaces it.
    static constexpr const char* kUnsignedIdentifierPrefix = "UNSIGNED.";

private:
    std::string folder_;
};

// MD5 of a file as 32 lower-case hex digits; empty when it cannot be read.
std::string FileMd5(const std::string& path);

}  // namespace quillo::storesim
