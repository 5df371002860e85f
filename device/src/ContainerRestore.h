// Copying a backup folder on the PC back into an app container on the device, over one or
// more connections to the container (the first one creates the folders; the files go up
// over all of them at once).
#pragma once

#include "BackupManifest.h"

#include "device/DeviceCommand.h"

#include <libimobiledevice/afc.h>

#include <atomic>
#include <string>
#include <vector>

enum class RestoreResult {
    Done,
    Failed,        // a folder or file could not be created, read or written
    TypeConflict,  // the device holds a file where the backup has a folder, or the reverse
    Stopped,
};

// Restores the entries of `manifest` from `backupFolder` (ending with '/') into the
// container's root: first every folder, in the manifest's order, then the files, with
// bytes.total set to their size and bytes.done advanced as they go up. The restore journal
// in `backupFolder` names the files being written as they start and finish, so that what
// the device holds after an interruption can be told (see RestoreJournal.h). Files are
// opened without following symbolic links. A link the device refuses to make is left out and
// added to `linksNotRestored`; the rest goes on.
RestoreResult RestoreBackupToDevice(const std::vector<afc_client_t>& channels,
                                    const std::string& backupFolder, const BackupManifest& manifest,
                                    StepBytes& bytes, const std::atomic<bool>& stopRequested,
                                    std::vector<DataLink>& linksNotRestored);
