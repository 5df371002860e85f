// Copying an app container's "Documents" and "Library" trees from the device to the PC.
#pragma once

#include "DeviceFileNode.h"

#include <libimobiledevice/afc.h>

#include <atomic>
#include <string>

// Lists the device tree below a directory root breadth-first. False when a folder cannot
// be listed, an entry's information cannot be read, or a stop was requested.
bool WalkContainerTree(afc_client_t afc, DeviceFileNode& root,
                       const std::atomic<bool>& stopRequested);

// Copies a walked directory tree into backupFolder (ending with '/'), mirroring the device layout.
// True only when every folder was created and every file copied completely.
bool CopyTreeToPc(afc_client_t afc, const DeviceFileNode& root, const std::string& backupFolder,
                  const std::atomic<bool>& stopRequested);

// Backs up the container folder "/<rootName>/" into backupFolder + rootName. A root that
// does not exist on the device gives an empty PC folder and counts as done.
bool BackupContainerRoot(afc_client_t afc, const std::string& rootName,
                         const std::string& backupFolder, const std::atomic<bool>& stopRequested);
