// Repairs that stopped after the app's uninstall had begun. Their backup folders carry the
// only-copy mark; each is finished by installing the package and restoring that backup.
#pragma once

#include <string>
#include <vector>

struct UnfinishedRepair {
    std::string bundleId;
    std::string displayName;
    std::string version;
    std::string iconPath;      // PNG file on the PC; empty when there is none
    std::string packagePath;   // the package to install; empty when it must be downloaded again
    std::string backupFolder;  // ending with '/'
};

// Every marked backup of the device below the cache folder, in bundle id order. Name and
// version are what the repair recorded when it began (else what the package says), the icon
// is the one cached for the device.
std::vector<UnfinishedRepair> FindUnfinishedRepairs(const std::string& udid);

// The same below another cache folder (ending with '/').
std::vector<UnfinishedRepair> FindUnfinishedRepairsIn(const std::string& cacheFolder,
                                                      const std::string& udid);
