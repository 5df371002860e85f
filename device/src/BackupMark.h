// The mark that a backup folder holds the app's only copy of its data: it is set just
// before the app is uninstalled and cleared once the data is back on the device. It lives
// beside "Documents" and "Library", so a restore never copies it. It also records what a
// listing of unfinished repairs shows about the app.
#pragma once

#include <optional>
#include <string>

// What the mark records about the repair it belongs to.
struct MarkedRepair {
    std::string displayName;  // the app's name on the device when the repair began
    std::string version;      // its version then
    std::string packagePath;  // the package the repair installs
};

bool HasOnlyCopyMark(const std::string& backupFolder);

// Flushes the backup to disk, writes its manifest, removes the journal of an earlier restore,
// then writes the mark; each durably and in one step. False when it cannot: a mark that was
// there stays as it was, and no partial mark or manifest is left.
bool SetOnlyCopyMark(const std::string& backupFolder, const MarkedRepair& repair);

// What the mark records; empty when there is no mark or it cannot be read (a mark is a mark
// even then: HasOnlyCopyMark decides).
std::optional<MarkedRepair> ReadOnlyCopyMark(const std::string& backupFolder);

void ClearOnlyCopyMark(const std::string& backupFolder);
