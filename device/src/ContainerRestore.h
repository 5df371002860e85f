// Copying a backup folder on the PC back into an app container on the device.
#pragma once

#include <libimobiledevice/afc.h>

#include <atomic>
#include <string>

// Uploads the content of pcFolder into deviceParent + <last component of pcFolder> + "/",
// creating folders and overwriting files. Symbolic links on the PC are skipped, never
// followed. A missing pcFolder only creates the empty device folder. True only when every
// folder and file was restored and no stop was requested.
bool RestoreFolderToDevice(afc_client_t afc, const std::string& pcFolder,
                           const std::string& deviceParent, const std::atomic<bool>& stopRequested);
