// One entry of an app container as listed over AFC; a root node owns its whole tree.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct DeviceFileNode {
    // Undetermined is copied as a file; a Link is copied as a link, never followed.
    enum class Kind { Directory, File, Link, Undetermined };

    std::string name;     // entry name; for a root "Documents" or "Library"
    std::string dirPath;  // device folder holding the entry, ending with '/'
    Kind kind = Kind::Undetermined;
    uint64_t size = 0;        // bytes of a file ("st_size"); 0 for a folder
    uint64_t modifiedNs = 0;  // change time on the device, nanoseconds since 1970; 0: unknown
    std::string linkTarget;   // a link's target as the device gives it
    DeviceFileNode* parent = nullptr;
    std::vector<std::unique_ptr<DeviceFileNode>> children;  // in listing order
    bool listed = false;

    std::string DevicePath() const { return dirPath + name; }
    bool IsDirectory() const { return kind == Kind::Directory; }
    bool IsLink() const { return kind == Kind::Link; }
};
