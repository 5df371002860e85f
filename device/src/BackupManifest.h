// What a copy of an app's data holds: every folder and file below its "Documents" and
// "Library", with the size and SHA-256 of each file. A marked backup carries one (written
// with the mark), and so does a copy of the container fetched from the device; comparing
// them is how a repair tells what the device holds.
//
// Stored as "backup-manifest.plist" in the copy's folder: an XML property list whose
// "Entries" array holds, sorted by path, one dictionary per entry with "Path" (relative to
// the copy's folder, "Documents/..."), "Kind" ("folder", "file" or "link"), for a file
// "Size", "SHA256" (hex) and "Modified" (seconds since 1970), and for a symbolic link its
// text as "Target". A folder comes before what it holds, which is the order a restore writes
// them in.
#pragma once

#include "device/DeviceCommand.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ManifestEntry {
    std::string path;  // relative, no leading or trailing '/'
    bool folder = false;
    uint64_t size = 0;
    std::string sha256;      // lowercase hex; empty for a folder or a link
    int64_t modified = 0;    // seconds since 1970; 0 for a folder or a link
    std::string linkTarget;  // the text of a symbolic link; empty for anything else

    bool IsLink() const { return !linkTarget.empty(); }
    bool IsFile() const { return !folder && !IsLink(); }
    bool SameContent(const ManifestEntry& other) const {
        return folder == other.folder && linkTarget == other.linkTarget && size == other.size &&
               sha256 == other.sha256;
    }
};

class BackupManifest {
public:
    BackupManifest() = default;
    explicit BackupManifest(std::vector<ManifestEntry> entries);

    // Lists and hashes the "Documents" and "Library" trees below `folder` (ending with '/').
    // Symbolic links are listed with their text and never followed; other special files are
    // left out, as a restore leaves them out.
    // Empty when a folder cannot be listed or a file read.
    static std::optional<BackupManifest> Build(const std::string& folder);
    // The manifest stored in `folder`; empty when there is none or it is unusable.
    static std::optional<BackupManifest> Load(const std::string& folder);
    // Stores the manifest in `folder` durably (see WritePcFileDurably).
    bool Save(const std::string& folder) const;
    static bool IsStoredIn(const std::string& folder);

    const std::vector<ManifestEntry>& Entries() const { return entries_; }
    // The entry at `path`, or null.
    const ManifestEntry* Find(const std::string& path) const;
    // Index of the entry at `path` in Entries(); Entries().size() when there is none.
    size_t IndexOf(const std::string& path) const;
    CopySummary Summary() const;

    bool operator==(const BackupManifest& other) const;

private:
    std::vector<ManifestEntry> entries_;  // sorted by path
};

// The name of the manifest file inside a copy's folder.
inline constexpr char kManifestFileName[] = "backup-manifest.plist";
