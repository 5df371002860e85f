// The catalogue the store serves, read from a JSON data file:
// {
//   "apps": [ {
//     "id": 1001, "bundleId": "com.example.app", "simpleName": "...", "version": "2.2.0",
//     "osVersion": "8.0", "appleCode": "...", "safeCode": "...", "loseSafeCode": "a,b",
//     "type": 1,                      (absent: the key is left out of the answer)
//     "executable": "App",            (absent: derived from the bundle id)
//     "signingId": "TEAM.com.example.app",   (application-identifier of the new package;
//                                              absent: "NEWTEAM002." + bundle id)
//     "head": "cookie text",          (Cookie demanded for part 1; absent: derived)
//     "package": { "parts": 1 or 2, "sizeKiB": 300 or "sizeMiB": 2,
//                  "diffKiB": 64, "infoPlist": "binary" or "xml" }
//   } ],
//   "faults": [ fault objects, see FaultRule.h ]
// }
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FaultRule.h"

namespace quillo::storesim {

struct PackageSpec {
    int parts = 1;
    uint64_t bytes = 256 * 1024;     // approximate size of the (first) package
    uint64_t diffBytes = 64 * 1024;  // approximate size of the second part
    bool xmlInfoPlist = false;
};

struct CatalogApp {
    int64_t id = 0;
    std::string bundleId;
    std::string simpleName;
    std::string version;
    std::string osVersion;
    std::string appleCode;
    std::string safeCode;
    std::string loseSafeCode;
    std::optional<int64_t> type;
    std::string executable;
    std::string signingId;
    std::string head;
    PackageSpec package;
};

struct StoreDescription {
    std::vector<CatalogApp> apps;
    std::vector<FaultRule> faults;

    static std::optional<StoreDescription> Parse(const std::string& text, std::string* error);
    static std::optional<StoreDescription> Load(const std::string& path, std::string* error);

    const CatalogApp* FindById(int64_t id) const;
    const CatalogApp* FindByBundleId(const std::string& bundleId) const;
};

// Bundle ids name files of the store: letters, digits, '.', '-' and '_' only.
bool IsSafeBundleId(const std::string& bundleId);

}  // namespace quillo::storesim
