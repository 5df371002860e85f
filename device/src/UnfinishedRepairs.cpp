/*
 * Lists the unfinished repairs of one device: each subfolder of the device's cache folder, named
 * by bundle id, that holds an only-copy mark. Name and version come from the mark first, then from
 * the package when it is still a file and has the same bundle id; the bundle id stands in for a
 * missing display name.
 */
#include "device/UnfinishedRepairs.h"

#include "BackupMark.h"
#include "PcFile.h"

#include "device/IpaArchive.h"
#include "device/SafePath.h"

#include "common/CacheFolder.h"

#include <dirent.h>

#include <algorithm>
#include <optional>

namespace {

// The entry names of a folder, sorted; empty when it cannot be read.
std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list; "." and ".." are kept here and dropped
    // later by IsSafeEntryName.
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            names.emplace_back(entry->d_name);
        }
        ::closedir(dir);
    }
    // Sorting makes the order of the listed repairs independent of the order readdir returns.
    std::sort(names.begin(), names.end());
    return names;
}

// Fills in what the mark and the package tell about the repair in `repair.backupFolder`.
void Describe(UnfinishedRepair& repair) {
    if (const std::optional<MarkedRepair> marked = ReadOnlyCopyMark(repair.backupFolder)) {
        repair.displayName = marked->displayName;
        repair.version = marked->version;
        // A package path is taken only while it still names a file on the PC.
        if (IsPcFile(marked->packagePath)) {
            repair.packagePath = marked->packagePath;
        }
    }
    if (!repair.packagePath.empty() && (repair.displayName.empty() || repair.version.empty())) {
        std::string problem;
        // A package that cannot be read or is for another app leaves the fields empty; `problem`
        // is not used.
        if (const auto package = ReadPackageFile(repair.packagePath, problem);
            package && package->app.bundleId == repair.bundleId) {
            if (repair.displayName.empty()) {
                repair.displayName = package->app.displayName;
            }
            if (repair.version.empty()) {
                repair.version = package->app.version;
            }
        }
    }
    if (repair.displayName.empty()) {
        repair.displayName = repair.bundleId;
    }
}

}  // namespace

std::vector<UnfinishedRepair> FindUnfinishedRepairs(const std::string& udid) {
    return FindUnfinishedRepairsIn(GetCacheFolder(), udid);
}

std::vector<UnfinishedRepair> FindUnfinishedRepairsIn(const std::string& cacheFolder,
                                                      const std::string& udid) {
    std::vector<UnfinishedRepair> repairs;
    std::string deviceFolder;
    // A udid that is not a single safe name, or a path too long, gives no repairs.
    if (!IsSafeEntryName(udid) || !JoinPcPath(cacheFolder, udid + "/", deviceFolder)) {
        return repairs;
    }
    for (const std::string& name : FolderNames(deviceFolder)) {
        UnfinishedRepair repair;
        // A link in place of a backup folder is no backup of ours; a name with '@' is a copy
        // fetched from the device, no backup.
        if (!IsSafeEntryName(name) || name.find('@') != std::string::npos ||
            !JoinPcPath(deviceFolder, name + "/", repair.backupFolder) ||
            !IsPcFolder(deviceFolder + name) || !HasOnlyCopyMark(repair.backupFolder)) {
            continue;
        }
        repair.bundleId = name;
        Describe(repair);
        std::string icon;
        // The icon is optional: "<bundle id>.png" beside the backup folder, used only when it is a
        // file.
        if (JoinPcPath(deviceFolder, name + ".png", icon) && IsPcFile(icon)) {
            repair.iconPath = icon;
        }
        repairs.push_back(std::move(repair));
    }
    return repairs;
}
