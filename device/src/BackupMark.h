// The mark that a backup folder holds the app's only copy of its data: it is set just
// before the app is uninstalled and cleared once the data is back on the device. It lives
// beside "Documents" and "Library", so a restore never copies it.
#pragma once

#include <string>

bool HasOnlyCopyMark(const std::string& backupFolder);

// Flushes the backup to disk, then writes the mark durably. False when it cannot.
bool SetOnlyCopyMark(const std::string& backupFolder);

void ClearOnlyCopyMark(const std::string& backupFolder);
