#pragma once

#include "DeviceDescription.h"
#include "Plist.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quillo::devicesim {

// The on-disk state of one device, so installs and data survive a restart:
//   media/                    the AFC media area (PublicStaging, ...)
//   apps/<bundle id>.plist    installed app: its installation_proxy attributes
//   apps/<bundle id>.png      its icon, when it has one
//   containers/<bundle id>/   its data container (Documents, Library, tmp)
//   host-pair-record.plist    the pair record the host saved through usbmux
//   lockdown.plist            the hosts the device trusts, with their pairing certificates
//   device-key.pem            the device's key pair
// The folder is seeded from the device description once; later starts keep what is there.
class DeviceStore {
public:
    explicit DeviceStore(std::filesystem::path folder);

    // Creates and seeds the folder on first use; a device that starts out paired is given
    // hostPairRecord (see makeHostPairRecord) and trusts its host. False (with error) when
    // that fails.
    bool initialize(const DeviceDescription& description,
                    const std::optional<Plist>& hostPairRecord, std::string& error);
    bool seeded() const;

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path mediaPath() const { return folder_ / "media"; }
    std::filesystem::path containerPath(const std::string& bundleId) const;

    // Installed apps in install order; each a dictionary of attributes.
    std::vector<Plist> apps() const;
    std::optional<Plist> app(const std::string& bundleId) const;
    // Adds or replaces the app (keeping its place in the order). A replaced app keeps its
    // container, as an upgrade does on a phone; the standard folders are created wherever
    // they are missing. The record must hold a valid CFBundleIdentifier.
    bool installApp(Plist attributes, const std::vector<std::uint8_t>& icon);
    bool removeApp(const std::string& bundleId);
    std::optional<std::vector<std::uint8_t>> icon(const std::string& bundleId) const;

    std::optional<Plist> hostPairRecord() const;
    bool saveHostPairRecord(const Plist& record);
    bool trustsHost(const std::string& hostId) const { return trustedHost(hostId).has_value(); }
    // RootCertificate, HostCertificate and DeviceCertificate of a trusted host's pairing.
    std::optional<Plist> trustedHost(const std::string& hostId) const;
    // Trusts the host of a pair record (HostID and the three certificates).
    bool trustHost(const Plist& pairRecord);
    void forgetHosts();

    // Internal key of a record holding its place in the install order.
    static constexpr const char* kOrderKey = "_InstallOrder";

private:
    std::filesystem::path recordPath(const std::string& bundleId) const;
    std::filesystem::path iconPath(const std::string& bundleId) const;
    bool prepareContainer(const std::string& bundleId) const;
    bool seedApp(const AppSeed& seed);
    bool seedEntry(const std::string& bundleId, const SeedEntry& entry) const;
    Plist trustedHosts() const;

    std::filesystem::path folder_;
    mutable std::mutex mutex_;
};

// Writes a file through a temporary and a rename, so readers never see half of it.
bool writeFileAtomically(const std::filesystem::path& path, const std::string& bytes);
std::optional<std::string> readWholeFile(const std::filesystem::path& path);

}  // namespace quillo::devicesim
