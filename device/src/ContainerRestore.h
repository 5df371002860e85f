// Copying a backup folder on the PC back into an app container on the device, over one or
// more connections to the container (the first one creates the folders; the files go up
// over all of them at once).
#pragma once

#include "device/DeviceCommand.h"

#include <libimobiledevice/afc.h>

#include <atomic>
#include <string>
#include <vector>

// Uploads the content of each PC folder into deviceParent + <its last component> + "/",
// creating folders and overwriting files: first every folder of every tree, then the files,
// with bytes.total set to their size and bytes.done advanced as they go up. Symbolic links
// on the PC are skipped, never followed. A missing PC folder only creates the empty device
// folder. True only when every folder and file was restored and no stop was requested.
bool RestoreFoldersToDevice(const std::vector<afc_client_t>& channels,
                            const std::vector<std::string>& pcFolders,
                            const std::string& deviceParent, StepBytes& bytes,
                            const std::atomic<bool>& stopRequested);
