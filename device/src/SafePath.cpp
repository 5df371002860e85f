/*
 * Checks that a name is one path component and joins it onto a folder within PATH_MAX.
 */
#include "device/SafePath.h"

#include <climits>

bool IsSafeEntryName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

bool JoinPcPath(const std::string& folder, std::string_view name, std::string& out) {
    if (folder.size() + name.size() + 1 > PATH_MAX) {
        return false;
    }
    // No separator is added, so `folder` must already end in '/'.
    out = folder;
    out += name;
    return true;
}
