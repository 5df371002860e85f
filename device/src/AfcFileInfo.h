// What AFC tells about one entry of a container (afc_get_file_info): a list of key and value
// texts from the device, read without trusting them. Missing or odd values read as unknown.
#pragma once

#include "DeviceFileNode.h"

#include <libimobiledevice/afc.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class AfcFileInfo {
public:
    AfcFileInfo() = default;
    // From the null-terminated list of alternating keys and values the library returns (null:
    // nothing known); a key without its value is left out.
    explicit AfcFileInfo(const char* const* pairs);
    // Asks the device about `path`; nothing known when it cannot say, with the call's result
    // in `*error`.
    static AfcFileInfo Read(afc_client_t afc, const std::string& path, afc_error_t* error);

    bool IsKnown() const { return !pairs_.empty(); }
    // From "st_ifmt": a folder, a symbolic link, any other kind as a file; Undetermined
    // when the device did not say.
    DeviceFileNode::Kind Kind() const;
    // A decimal value ("st_size", "st_mtime" in nanoseconds); 0 when missing or not a number.
    uint64_t Number(const char* key) const;
    // A text value ("LinkTarget"); empty when missing.
    std::string Text(const char* key) const;

private:
    // The value of `key`; null when the device did not give one.
    const std::string* Find(const char* key) const;

    std::vector<std::pair<std::string, std::string>> pairs_;
};

// The names of a device folder's listing (afc_read_directory's null-terminated list; null:
// none) that can be backed up, in listing order: never "." or "..", nor a name that is not
// safe as one PC path component.
std::vector<std::string> UsableEntryNames(const char* const* names, const std::string& folderPath);
