// Copies of an app's data that a repair set aside because the person chose the other copy:
// the device's data (when the PC's backup was restored) or the PC's backup (when the
// device's data was kept). They stay until the person removes them.
//
// They live in "<cache folder><UDID>-kept/<bundle id>@<phone|backup>-<UTC time>/", each with
// "Documents", "Library" and the manifest of what they hold.
#pragma once

#include <string>
#include <vector>

struct KeptCopy {
    std::string bundleId;
    std::string folder;      // ending with '/'
    bool fromPhone = false;  // the device's data; else the PC's backup
    std::string when;        // UTC time it was set aside, "20261215T160000Z"
};

// The kept copies of a device below a cache folder (ending with '/'), in name order.
std::vector<KeptCopy> FindKeptCopiesIn(const std::string& cacheFolder, const std::string& udid);

// The folder that holds the kept copies of the device whose backups live in `deviceFolder`
// ("<cache folder><UDID>/", ending with '/').
std::string KeptCopiesFolderFor(const std::string& deviceFolder);

// Removes a kept copy; only a folder FindKeptCopiesIn listed is removed.
bool RemoveKeptCopy(const std::string& cacheFolder, const std::string& udid,
                    const std::string& folder);
