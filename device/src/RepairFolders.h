// The folders one app's repair keeps on the PC, and the moves between them that a person's
// choice of copy makes. Every move is a durable rename, so that each copy is whole in one
// place at every moment, and a move cut short is finished by the next repair.
//
// - "<UDID>/<bundle id>/": the backup; marked while it is the only copy;
// - "<UDID>/<bundle id>@phone/": a copy of the container fetched from the device while a
//   marked backup waits; whole once its manifest is stored;
// - "<UDID>-kept/": copies set aside (see KeptCopies.h).
#pragma once

#include "BackupManifest.h"
#include "BackupMark.h"

#include <string>

class RepairFolders {
public:
    // backupFolder ends with '/'.
    RepairFolders(const std::string& backupFolder, const std::string& bundleId);

    const std::string& Backup() const { return backup_; }
    const std::string& Fetched() const { return fetched_; }
    bool HasFetched() const;

    // Sets the fetched copy aside as a kept copy of the device's data.
    bool KeepFetchedAside() const;
    // True when a kept copy of the device's data holds exactly what `fetched` describes.
    bool FetchedIsKeptAlready(const BackupManifest& fetched) const;
    // The person chose the fetched copy: it is marked, the backup is set aside (or removed
    // when it is no only copy), and the fetched copy takes its place.
    bool MakeFetchedTheBackup(const MarkedRepair& repair) const;
    // Finishes a MakeFetchedTheBackup that was cut short (the fetched copy is marked); true
    // when there was none or it is finished now.
    bool FinishChoiceOfFetched() const;

private:
    std::string NewKeptFolder(const char* tag) const;

    std::string backup_;
    std::string bundleId_;
    std::string fetched_;
    std::string kept_;
};
