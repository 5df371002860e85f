/*
 * Reads what a worker reports about a device through libimobiledevice services: lockdown values,
 * the user apps from the installation proxy, their icons from springboard services, and whether
 * each app container holds the marker folder. The app functions fill an InstalledAppList in place.
 * ListInstalledApps builds it, then FetchAppIcons and ProbeMarkerFolders set iconPath and
 * hasMarkerFolder on its entries, checking the stop flag before each app. Icons are cached as
 * files in the device folder on the PC, so an icon already on disk is reused without asking the
 * device.
 */
#include "DeviceInventory.h"

#include "PcFile.h"

#include "device/AppRecord.h"
#include "device/PropertyText.h"
#include "device/SafePath.h"

#include "common/Trace.h"
#include "common/WriteAll.h"

#include <sys/stat.h>
#include <unistd.h>

#include <libimobiledevice/sbservices.h>

namespace {

// Adds the named entries of one lockdown domain; entries already present are kept.
void AddDomainValues(lockdownd_client_t lockdown, const char* domain,
                     std::initializer_list<const char*> keys, DeviceProperties& properties) {
    // A null key asks for the whole domain as one dictionary.
    plist_t value = nullptr;
    if (lockdownd_get_value(lockdown, domain, nullptr, &value) != LOCKDOWN_E_SUCCESS) {
        plist_free(value);
        return;
    }
    DeviceProperties domainValues;
    DictToProperties(value, domainValues);
    plist_free(value);
    // emplace never overwrites, so a value already taken from the global domain wins; operator[]
    // gives a key this domain lacks a default value, which is still added.
    for (const char* key : keys) {
        properties.emplace(key, domainValues[key]);
    }
}

bool FileExists(const std::string& path) {
    // Any entry at the path counts, a folder as well as a file.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// Writes the icon; false (and no file left) when it cannot be written completely.
bool WriteIconFile(const std::string& path, const char* bytes, uint64_t length) {
    PcFd fd = CreatePcFile(path);
    if (!fd.IsOpen()) {
        return false;
    }
    // The descriptor is closed even after a failed write, and a failed close counts as a failed
    // write.
    const bool written = WriteAll(fd.Get(), bytes, length);
    if (!fd.Close() || !written) {
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

void FetchIcon(sbservices_client_t springboard, const std::string& path, InstalledApp& app) {
    char* png = nullptr;
    uint64_t length = 0;
    // A missing client, an error or empty data leaves iconPath unset; png is freed on both paths.
    if (springboard == nullptr ||
        sbservices_get_icon_pngdata(springboard, app.bundleId.c_str(), &png, &length) !=
            SBSERVICES_E_SUCCESS ||
        png == nullptr || length == 0) {
        DebugTrace("Could not get icon png data for '%s'", app.bundleId.c_str());
        free(png);
        return;
    }
    // iconPath is set only once the whole file is written, so a partial icon is never reported.
    if (WriteIconFile(path, png, length)) {
        app.iconPath = path;
    }
    free(png);
}

}  // namespace

bool ReadDeviceProperties(idevice_t device, DeviceProperties& properties) {
    // Cleared first, so a failed handshake leaves no values from an earlier read.
    properties.clear();
    lockdownd_client_t lockdown = nullptr;
    if (lockdownd_client_new_with_handshake(device, &lockdown, kLockdownLabel) !=
        LOCKDOWN_E_SUCCESS) {
        DebugTrace("Could not connect to lockdownd. Exiting.\n");
        return false;
    }
    bool read = false;
    plist_t global = nullptr;
    // Null domain and key read the global domain; it is copied in before the extra domains, whose
    // values only fill keys still missing.
    if (lockdownd_get_value(lockdown, nullptr, nullptr, &global) == LOCKDOWN_E_SUCCESS &&
        global != nullptr) {
        DictToProperties(global, properties);
        read = true;
    }
    plist_free(global);
    // Battery and disk figures are best effort: a domain that cannot be read adds nothing and does
    // not change the result.
    AddDomainValues(lockdown, "com.apple.mobile.battery",
                    {"BatteryCurrentCapacity", "BatteryIsCharging"}, properties);
    AddDomainValues(lockdown, "com.apple.disk_usage", {"TotalDataCapacity", "TotalDataAvailable"},
                    properties);
    // This client belongs to the call alone; no DeviceConnection is involved.
    lockdownd_client_free(lockdown);
    return read;
}

plist_t NewInstalledAppsQuery() {
    plist_t options = instproxy_client_options_new();
    instproxy_client_options_add(options, "ApplicationType", "User", nullptr);
    // The attribute list is variadic and must end with nullptr.
    instproxy_client_options_set_return_attributes(
        options, "CFBundleIdentifier", "ApplicationType", "CFBundleName", "CFBundleDisplayName",
        "CFBundleVersion", "CFBundleShortVersionString", "UIDeviceFamily", "DynamicDiskUsage",
        "StaticDiskUsage", "Entitlements", nullptr);
    return options;
}

bool ListInstalledApps(instproxy_client_t installer, InstalledAppList& apps) {
    plist_t options = NewInstalledAppsQuery();
    apps.clear();
    plist_t list = nullptr;
    // A null installer becomes an invalid-argument result and so takes the same failure path as a
    // browse error.
    const instproxy_error_t result = installer != nullptr
                                         ? instproxy_browse(installer, options, &list)
                                         : INSTPROXY_E_INVALID_ARG;
    // Freed before the result is checked, so every return path has released it.
    instproxy_client_options_free(options);
    if (result != INSTPROXY_E_SUCCESS) {
        DebugTrace("ERROR: instproxy_browse returned %d\n", result);
        plist_free(list);
        return false;
    }
    // A successful browse must still yield an array; anything else fails with apps left empty.
    if (list == nullptr || plist_get_node_type(list) != PLIST_ARRAY) {
        DebugTrace("ERROR: instproxy_browse returnd an invalid plist!\n");
        plist_free(list);
        return false;
    }
    const uint32_t count = plist_array_get_size(list);
    DebugTrace("Total: %d apps\n", static_cast<int>(count));
    for (uint32_t i = 0; i < count; ++i) {
        InstalledApp app;
        std::optional<std::string> bundleVersion;
        // The first entry without a readable bundle id ends the loop; apps read before it are kept
        // and the call still returns true.
        if (!ReadInstalledApp(plist_array_get_item(list, i), app, bundleVersion)) {
            DebugTrace("ERROR: Failed to get APPID!\n");
            break;
        }
        if (bundleVersion) {
            DebugTrace("%s - %s %s\n", app.bundleId.c_str(), app.displayName.c_str(),
                       bundleVersion->c_str());
        } else {
            DebugTrace("%s - %s\n", app.bundleId.c_str(), app.displayName.c_str());
        }
        apps.push_back(std::move(app));
    }
    plist_free(list);
    return true;
}

void ProbeMarkerFolders(DeviceConnection& connection, InstalledAppList& apps,
                        const std::atomic<bool>& stopRequested) {
    for (InstalledApp& app : apps) {
        if (stopRequested.load()) {
            break;
        }
        // Reset before the probe, so an app whose container cannot be opened reports no marker;
        // apps after a stop keep their earlier value.
        app.hasMarkerFolder = false;
        if (connection.OpenAppContainer(app.bundleId)) {
            char** info = nullptr;
            // Success with any info dictionary counts; the entry's type is not checked.
            if (afc_get_file_info(connection.ContainerFs(), "/Documents/1000ru1", &info) ==
                    AFC_E_SUCCESS &&
                info != nullptr) {
                app.hasMarkerFolder = true;
            }
            if (info != nullptr) {
                afc_dictionary_free(info);
            }
        }
        // Called whether or not the open succeeded, so each app starts from a closed container.
        connection.CloseAppContainer();
    }
}

void FetchAppIcons(DeviceConnection& connection, const std::string& deviceFolder,
                   InstalledAppList& apps, const std::atomic<bool>& stopRequested) {
    sbservices_client_t springboard = nullptr;
    // Without the service the loop still runs, so icons cached on disk are still found; FetchIcon
    // skips the rest.
    if (!connection.StartService("com.apple.springboardservices")) {
        DebugTrace(
            "Could not start com.apple.springboardservices service! Remind that this feature "
            "is only supported in OS 3.1 and later!");
    } else if (sbservices_client_new(connection.Device(), connection.Service(), &springboard) !=
               SBSERVICES_E_SUCCESS) {
        springboard = nullptr;
        DebugTrace("Could not connect to springboardservices!");
    }
    for (InstalledApp& app : apps) {
        if (stopRequested.load()) {
            break;
        }
        // Cleared up front: an app that gets no file name, or whose fetch fails, reports no icon.
        app.iconPath.clear();
        std::string path;
        if (deviceFolder.empty() || !IsSafeEntryName(app.bundleId) ||
            !JoinPcPath(deviceFolder, app.bundleId + ".png", path)) {
            DebugTrace("no icon file name for '%s'\n", app.bundleId.c_str());
            continue;
        }
        // A file already at the path is used as it is, and the device is not asked again.
        if (FileExists(path)) {
            app.iconPath = path;
        } else {
            FetchIcon(springboard, path, app);
        }
    }
    if (springboard != nullptr) {
        sbservices_client_free(springboard);
    }
}
