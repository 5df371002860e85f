// How far the restore of a marked backup got. The restore writes the entries of the backup's
// manifest (folders first, then files, several at once) and keeps the journal up to date
// as each file starts and finishes: every entry before `written` is on the device, each
// file in `writing` may be there in part, and any other file either whole or not at all.
//
// Stored as "restore-journal.plist" in the backup folder: an XML property list with
// "Written" (the number of leading manifest entries restored) and "Writing" (an array of
// the paths being written). No journal: nothing of this backup was restored since the app
// was last uninstalled.
#pragma once

#include "BackupManifest.h"

#include <cstddef>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct RestoreJournal {
    size_t written = 0;
    std::vector<std::string> writing;

    bool IsWriting(const std::string& path) const;

    // The journal stored in `backupFolder`; empty when there is none or it is unusable.
    static std::optional<RestoreJournal> Load(const std::string& backupFolder);
    // Stores it in one step, replacing the one before; whole or absent after a kill, but not
    // synced (see RestoreJournal.cpp).
    bool Save(const std::string& backupFolder) const;
    // Removes the stored journal durably; true also when there was none.
    static bool Clear(const std::string& backupFolder);
};

// Keeps the journal of one restore of `manifest` (which outlives it); the restore's
// connections call it from their own threads.
class RestoreJournalWriter {
public:
    RestoreJournalWriter(std::string backupFolder, const BackupManifest& manifest);

    // Before the file at manifest index `index` is written; false when the journal could
    // not be stored (the file must not be written then).
    bool Started(size_t index);
    // After the entry at `index` (a folder made, a file written whole) is on the device.
    bool Finished(size_t index);

private:
    bool SaveLocked() const;

    const std::string backupFolder_;
    const BackupManifest& manifest_;
    mutable std::mutex mutex_;
    std::vector<bool> finished_;  // by manifest index
    std::set<size_t> writing_;    // manifest indexes of the files being written
    size_t written_ = 0;          // leading entries finished
};
