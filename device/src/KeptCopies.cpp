/*
 * Lists and removes kept copies of apps. These are folders named "<bundle id>@phone-<time>" or
 * "<bundle id>@backup-<time>" inside a "-kept" folder beside a device's cache folder.
 * FindKeptCopiesIn parses every safe folder name it finds there. RemoveKeptCopy removes a folder
 * only when that listing yields it.
 */
#include "device/KeptCopies.h"

#include "PcFile.h"

#include "device/SafePath.h"

#include "common/CacheFolder.h"

#include <dirent.h>

#include <algorithm>

namespace {

constexpr char kPhoneTag[] = "@phone-";
constexpr char kBackupTag[] = "@backup-";

// Reads "<bundle id>@<phone|backup>-<time>"; false for any other name.
bool ParseName(const std::string& name, KeptCopy& copy) {
    for (const char* tag : {kPhoneTag, kBackupTag}) {
        const size_t at = name.rfind(tag);
        if (at != std::string::npos && at > 0) {
            copy.bundleId = name.substr(0, at);
            copy.fromPhone = tag == kPhoneTag;
            copy.when = name.substr(at + std::char_traits<char>::length(tag));
            return !copy.when.empty() && copy.bundleId.find('@') == std::string::npos;
        }
    }
    return false;
}

}  // namespace

// Expects a folder path ending in '/': "/cache/ABC/" becomes "/cache/ABC-kept/".
std::string KeptCopiesFolderFor(const std::string& deviceFolder) {
    return deviceFolder.substr(0, deviceFolder.size() - 1) + "-kept/";
}

std::vector<KeptCopy> FindKeptCopiesIn(const std::string& cacheFolder, const std::string& udid) {
    std::vector<KeptCopy> copies;
    std::string deviceFolder;
    if (!IsSafeEntryName(udid) || !JoinPcPath(cacheFolder, udid + "/", deviceFolder)) {
        return copies;
    }
    const std::string keptFolder = KeptCopiesFolderFor(deviceFolder);
    DIR* dir = ::opendir(keptFolder.c_str());
    if (dir == nullptr) {
        return copies;
    }
    while (const dirent* entry = ::readdir(dir)) {
        KeptCopy copy;
        const std::string name = entry->d_name;
        if (IsSafeEntryName(name) && ParseName(name, copy) && IsPcFolder(keptFolder + name)) {
            copy.folder = keptFolder + name + "/";
            copies.push_back(std::move(copy));
        }
    }
    ::closedir(dir);
    // Sorting by folder path orders the copies by bundle id first, then by tag and time as text.
    std::sort(copies.begin(), copies.end(),
              [](const KeptCopy& a, const KeptCopy& b) { return a.folder < b.folder; });
    return copies;
}

bool RemoveKeptCopy(const std::string& cacheFolder, const std::string& udid,
                    const std::string& folder) {
    // A folder is removed only when it equals, trailing slash included, one listed for this
    // device; any other path is refused.
    for (const KeptCopy& copy : FindKeptCopiesIn(cacheFolder, udid)) {
        if (copy.folder == folder) {
            RemoveFolderTree(folder);
            return true;
        }
    }
    return false;
}
