/*
 * Reads one installed-app property-list dictionary into an InstalledApp. It takes the identifier
 * and names, picks the version to show with ChooseAppVersion, reads the disk usage numbers, and
 * takes the application identifier from the entry's entitlements.
 */
#include "device/AppRecord.h"

#include "device/PropertyText.h"

#include <cstdlib>

namespace {

// Only an unsigned-integer node is read; a missing key or a node of any other type gives 0.
uint64_t DictUnsigned(plist_t dict, const char* key) {
    plist_t node = plist_dict_get_item(dict, key);
    uint64_t value = 0;
    if (node != nullptr && plist_get_node_type(node) == PLIST_UINT) {
        plist_get_uint_val(node, &value);
    }
    return value;
}

}  // namespace

// A short version with a dot wins; otherwise the bundle version; otherwise the short version as
// is, or "". For example, short "3" with bundle "3.0.1" gives "3.0.1", while short "3" with no
// bundle version gives "3".
std::string ChooseAppVersion(const std::optional<std::string>& shortVersion,
                             const std::optional<std::string>& bundleVersion) {
    if (shortVersion && shortVersion->find('.') != std::string::npos) {
        return *shortVersion;
    }
    if (bundleVersion) {
        return *bundleVersion;
    }
    return shortVersion.value_or("");
}

// Without a dictionary or a CFBundleIdentifier the call returns false before `app` or
// `bundleVersion` are touched. The display name falls back to the bundle id.
bool ReadInstalledApp(plist_t entry, InstalledApp& app, std::optional<std::string>& bundleVersion) {
    if (entry == nullptr || plist_get_node_type(entry) != PLIST_DICT) {
        return false;
    }
    const std::optional<std::string> bundleId = DictString(entry, "CFBundleIdentifier");
    if (!bundleId) {
        return false;
    }
    const std::optional<std::string> bundleName = DictString(entry, "CFBundleName");
    const std::optional<std::string> displayName = DictString(entry, "CFBundleDisplayName");
    const std::optional<std::string> shortVersion = DictString(entry, "CFBundleShortVersionString");
    bundleVersion = DictString(entry, "CFBundleVersion");

    app.bundleId = *bundleId;
    app.displayName = displayName.value_or(*bundleId);
    app.bundleName = bundleName.value_or("");
    app.version = ChooseAppVersion(shortVersion, bundleVersion);
    app.staticDiskUsage = DictUnsigned(entry, "StaticDiskUsage");
    app.dynamicDiskUsage = DictUnsigned(entry, "DynamicDiskUsage");
    // Cleared first so a reused InstalledApp keeps no identifier from an earlier entry when this
    // one has no Entitlements.
    app.appIdentifier.clear();
    if (plist_t entitlements = plist_dict_get_item(entry, "Entitlements")) {
        DeviceProperties values;
        DictToProperties(entitlements, values);
        app.appIdentifier = values["application-identifier"];
    }
    return true;
}
