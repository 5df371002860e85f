/*
 * Maps statistics event codes to their message texts and builds the device text from a device's
 * identifiers.
 */
#include "stats/StatEvent.h"

#include <array>

const char* StatEventText(int code) {
    // The table is indexed by event code, so each entry's position must equal its StatEvent value;
    // the two nulls hold the places of codes 5 and 6.
    static constexpr std::array<const char*, 26> kTexts = {
        "&a=Start",
        "&a=Close",
        "&a=Repairingclose",
        "&a=Clickmin",
        "&a=Install",
        nullptr,
        nullptr,
        "&a=MMRepair_noconnection",
        "&a=Iphone_Success",
        "&a=Clickhere",
        "&a=Click731905246",
        "&a=Refresh",
        "&a=MMRepair_Recommend",
        "&a=MMRepair_Noservice",
        "&a=MMRepair_Noneed",
        "&a=Onerepair",
        "&a=RepairStart",
        "&a=RepairSuccess",
        "&a=RepairFailed",
        "&a=Downloadsuccess",
        "&a=Downloadfailure",
        "&a=Feedback",
        "&a=Clickwebquillo",
        "&a=Clickwwwquillo",
        "&a=Search",
        "&a=DownloadStart",
    };
    // The negative check comes first, so the cast to size_t never turns a negative code into a
    // large index.
    if (code < 0 || static_cast<size_t>(code) >= kTexts.size()) {
        return nullptr;
    }
    return kTexts[code];
}

std::string DeviceText(const std::string& uniqueDeviceId, const std::string& productType,
                       const std::string& productVersion) {
    // The values are joined as given, without escaping.
    return "i:" + uniqueDeviceId + ",y:" + productType + ",v:" + productVersion;
}
