// Telling what an app's container holds when a marked backup waits for it: the part of that
// backup which a restore cut short left behind, or data written since (the app was opened
// and used after the interruption). Decided from evidence only, the backup's manifest and
// its restore journal against a copy of the container fetched to the PC:
// - a cut-short restore holds only backup entries: every file equal to the manifest's,
//   except that a file the journal names as being written may be a leading part of it;
//   every entry the journal counts as written is there; folders the backup does not have
//   are empty (the install creates a few);
// - anything else, or a backup without a manifest whose container holds any file, is data
//   written since.
#pragma once

#include "BackupManifest.h"
#include "RestoreJournal.h"

#include <optional>
#include <string>

enum class ContainerVerdict {
    PartOfBackup,  // everything the container holds is in the backup: finish the restore
    ChangedSince,  // both copies hold data of their own: the person chooses
};

// `fetchedFolder` (ending with '/') holds the copy of the container, described by `fetched`;
// `fetchComplete` is false when the copy stopped short (entries it lacks prove nothing).
ContainerVerdict JudgeContainer(const std::string& backupFolder,
                                const std::optional<BackupManifest>& backup,
                                const std::optional<RestoreJournal>& journal,
                                const std::string& fetchedFolder, const BackupManifest& fetched,
                                bool fetchComplete);
