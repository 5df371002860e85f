// Copying an app container's "Documents" and "Library" trees from the device to the PC, over
// one or more connections to the container (the first one lists the folders; the entries'
// information and the files go over all of them at once).
#pragma once

#include "DeviceFileNode.h"

#include "device/DeviceCommand.h"

#include <libimobiledevice/afc.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// Lists the device tree below a directory root breadth-first. False when a folder cannot
// be listed, an entry's information cannot be read, or a stop was requested.
bool WalkContainerTree(const std::vector<afc_client_t>& channels, DeviceFileNode& root,
                       const std::atomic<bool>& stopRequested);

// The sizes of the files of a walked tree, added up.
uint64_t TreeFileBytes(const DeviceFileNode& root);

// Copies a walked directory tree into backupFolder (ending with '/'), mirroring the device
// layout; the bytes copied are added to `bytes`. True only when every folder was created and
// every file copied completely.
bool CopyTreeToPc(const std::vector<afc_client_t>& channels, const DeviceFileNode& root,
                  const std::string& backupFolder, StepBytes& bytes,
                  const std::atomic<bool>& stopRequested);

// Backs up the container folders "/<root>/" into backupFolder + root, for each root: first
// walks them all and sets bytes.total to their files' size, then copies them. A root that
// does not exist on the device gives an empty PC folder and counts as done.
bool BackupContainerRoots(const std::vector<afc_client_t>& channels,
                          const std::vector<std::string>& rootNames,
                          const std::string& backupFolder, StepBytes& bytes,
                          const std::atomic<bool>& stopRequested);
