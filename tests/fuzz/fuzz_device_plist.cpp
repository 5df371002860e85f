// Property lists from the device (lockdown values, app listings, Info.plist of a package)
// through the device services' readers and text rendering.
#include "device/AppRecord.h"
#include "device/IpaArchive.h"
#include "device/PropertyText.h"

#include <plist/plist.h>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<char> bytes(data, data + size);
    ReadBundleExecutable(bytes);

    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    if (root == nullptr) {
        return 0;
    }
    PropertyToText(root);
    DeviceProperties properties;
    DictToProperties(root, properties);
    InstalledApp app;
    std::optional<std::string> bundleVersion;
    if (plist_get_node_type(root) == PLIST_ARRAY) {
        for (uint32_t i = 0; i < plist_array_get_size(root); ++i) {
            ReadInstalledApp(plist_array_get_item(root, i), app, bundleVersion);
        }
    } else {
        ReadInstalledApp(root, app, bundleVersion);
    }
    plist_free(root);
    return 0;
}
