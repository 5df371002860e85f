/*
 * Loads a device description property list into a DeviceDescription. load checks the UDID and the
 * trust word, and fills device values, battery and disk figures with defaults. It builds one
 * AppSeed per Apps entry through loadApp. The first failure sets error and returns nullopt, so
 * callers get either a whole description or a reason. isValidUdid and isValidBundleId are shared
 * checks, and the store uses the latter too.
 */
#include "DeviceDescription.h"

#include "SandboxPath.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

namespace quillo::devicesim {

namespace {

// Never overwrites: a key the file already sets, of any type, is kept as it is.
void setDefault(Plist& dict, const char* key, Plist value) {
    if (!dict.has(key))
        dict.set(key, std::move(value));
}

void setDefault(Plist& dict, const char* key, const char* value) {
    setDefault(dict, key, Plist(plist_new_string(value)));
}

void setDefault(Plist& dict, const char* key, std::uint64_t value) {
    setDefault(dict, key, Plist(plist_new_uint(value)));
}

// A missing or non-dictionary child gives a fresh empty dictionary, so callers can set keys on it
// without checking.
Plist dictOrEmpty(const Plist& parent, const char* key) {
    Plist child = parent.child(key);
    return child.isDict() ? child : Plist::dict();
}

std::optional<AppSeed> loadApp(const Plist& entry, const std::filesystem::path& baseFolder,
                               std::string& error) {
    if (!entry.isDict() || !entry.string("CFBundleIdentifier") ||
        !isValidBundleId(*entry.string("CFBundleIdentifier"))) {
        error = "an app needs a valid CFBundleIdentifier";
        return std::nullopt;
    }
    AppSeed app;
    app.attributes = entry;
    // The icon path is taken relative to the description file's folder, not the working directory.
    if (const auto icon = entry.string("Icon"))
        app.iconFile = baseFolder / *icon;
    // ApplicationIdentifier is merged into any Entitlements dictionary the entry already has,
    // under the application-identifier key.
    if (const auto identifier = entry.string("ApplicationIdentifier")) {
        Plist entitlements = dictOrEmpty(entry, "Entitlements");
        entitlements.set("application-identifier", *identifier);
        app.attributes.set("Entitlements", std::move(entitlements));
    }
    const Plist files = entry.child("Files");
    for (std::size_t i = 0; i < files.size(); ++i) {
        const Plist file = files.at(i);
        SeedEntry seed;
        seed.path = file.string("Path").value_or("");
        seed.directory = file.boolean("Directory").value_or(false);
        seed.text = file.string("Text");
        seed.size = file.uint("Size").value_or(0);
        seed.link = file.string("Link");
        if (seed.path.empty()) {
            error = "a container entry needs a Path";
            return std::nullopt;
        }
        // Links are checked here, so a bad description fails at load rather than later when the
        // container is seeded.
        if (seed.link && !SandboxPath::linkStaysInside(seed.path, *seed.link)) {
            error = "the link " + seed.path + " points outside its container";
            return std::nullopt;
        }
        app.entries.push_back(std::move(seed));
    }
    // These keys only describe seeding, and are stripped so they never reach the installed app
    // record.
    for (const char* key : {"Icon", "ApplicationIdentifier", "Files"})
        app.attributes.remove(key);
    setDefault(app.attributes, "ApplicationType", "User");
    return app;
}

}  // namespace

bool isValidUdid(const std::string& udid) {
    const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    // Two forms are accepted: 40 hex digits, or 25 characters made of 8 hex digits, a dash at
    // index 8, then 16 hex digits.
    if (udid.size() == 40)
        return std::all_of(udid.begin(), udid.end(), hex);
    return udid.size() == 25 && udid[8] == '-' &&
           std::all_of(udid.begin(), udid.begin() + 8, hex) &&
           std::all_of(udid.begin() + 9, udid.end(), hex);
}

bool isValidBundleId(const std::string& bundleId) {
    // Accepts 1 to 255 letters, digits, '.', '-' and '_', not starting with '.': "com.example.app"
    // passes, while ".app" and "my app" fail.
    if (bundleId.empty() || bundleId.size() > 255 || bundleId.front() == '.')
        return false;
    return std::all_of(bundleId.begin(), bundleId.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
    });
}

std::optional<DeviceDescription> DeviceDescription::load(const std::filesystem::path& file,
                                                         std::string& error) {
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const Plist root = Plist::parse(text);
    if (!root.isDict()) {
        error = "not a property-list dictionary: " + file.string();
        return std::nullopt;
    }
    DeviceDescription d;
    d.values = dictOrEmpty(root, "Values");
    // A missing UniqueDeviceID becomes the empty string, which isValidUdid rejects.
    d.udid = d.values.string("UniqueDeviceID").value_or("");
    if (!isValidUdid(d.udid)) {
        error = "Values/UniqueDeviceID must be 40 hex digits or 8-16 hex digits with a dash";
        return std::nullopt;
    }
    // Device values the file leaves out get fixed defaults; the time zone offset is given in
    // seconds, 8 * 3600.
    setDefault(d.values, "DeviceName", "iPhone");
    setDefault(d.values, "DeviceClass", "iPhone");
    setDefault(d.values, "ProductType", "iPhone14,5");
    setDefault(d.values, "ProductName", "iPhone OS");
    setDefault(d.values, "ProductVersion", "16.7.2");
    setDefault(d.values, "BuildVersion", "20H115");
    setDefault(d.values, "HardwareModel", "D17AP");
    setDefault(d.values, "CPUArchitecture", "arm64e");
    setDefault(d.values, "SerialNumber", "F17SIM000001");
    setDefault(d.values, "WiFiAddress", "a0:b1:c2:d3:e4:f5");
    setDefault(d.values, "ActivationState", "Activated");
    setDefault(d.values, "TimeZone", "Asia/Shanghai");
    setDefault(d.values, "TimeZoneOffsetFromUTC", Plist(plist_new_real(8 * 3600.0)));
    d.battery = dictOrEmpty(root, "Battery");
    setDefault(d.battery, "BatteryCurrentCapacity", std::uint64_t{85});
    setDefault(d.battery, "BatteryIsCharging", Plist(plist_new_bool(0)));
    setDefault(d.battery, "ExternalConnected", Plist(plist_new_bool(1)));
    setDefault(d.battery, "FullyCharged", Plist(plist_new_bool(0)));
    setDefault(d.battery, "HasBattery", Plist(plist_new_bool(1)));
    setDefault(d.battery, "ExternalChargeCapable", Plist(plist_new_bool(1)));
    setDefault(d.battery, "GasGaugeCapability", Plist(plist_new_bool(1)));
    d.diskUsage = dictOrEmpty(root, "DiskUsage");
    setDefault(d.diskUsage, "TotalDiskCapacity", std::uint64_t{128000000000});
    setDefault(d.diskUsage, "TotalDataCapacity", std::uint64_t{113000000000});
    setDefault(d.diskUsage, "TotalDataAvailable", std::uint64_t{61000000000});
    setDefault(d.diskUsage, "TotalSystemCapacity", std::uint64_t{15000000000});
    setDefault(d.diskUsage, "TotalSystemAvailable", std::uint64_t{2000000000});
    // When the file omits them, Paired and Attached default to true and Locked to false.
    d.paired = root.boolean("Paired").value_or(true);
    d.locked = root.boolean("Locked").value_or(false);
    d.attached = root.boolean("Attached").value_or(true);
    const std::string trust = root.string("Trust").value_or("Trusted");
    // Only Trusted and Pending are accepted from the file; Denied is reached only through setTrust
    // at run time.
    if (trust != "Trusted" && trust != "Pending") {
        error = "Trust must be \"Trusted\" or \"Pending\"";
        return std::nullopt;
    }
    d.trust = trust == "Pending" ? TrustState::Pending : TrustState::Trusted;
    const Plist apps = root.child("Apps");
    for (std::size_t i = 0; i < apps.size(); ++i) {
        // loadApp writes error itself, so the first bad app ends the load with that app's reason.
        auto app = loadApp(apps.at(i), file.parent_path(), error);
        if (!app)
            return std::nullopt;
        d.apps.push_back(std::move(*app));
    }
    return d;
}

}  // namespace quillo::devicesim
