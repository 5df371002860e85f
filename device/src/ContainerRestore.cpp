/*
 * Restores a backup's manifest entries onto the device over AFC. RestoreBackupToDevice first makes
 * every folder and link in manifest order on the first connection and records each in the journal.
 * It collects the file indexes along the way. RunOnChannels then runs one job per file: each job
 * journals its start, uploads through RestoreFile and journals its finish. FailureAt reads what
 * the device holds to tell a type conflict from a plain failure.
 */
#include "ContainerRestore.h"

#include "AfcFileInfo.h"
#include "ParallelTransfer.h"
#include "PcFile.h"
#include "RestoreJournal.h"

#include "common/Trace.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace {

// Whether the device holds a folder at `devicePath`; empty when it holds nothing there.
std::optional<bool> DeviceFolderAt(afc_client_t afc, const std::string& devicePath) {
    afc_error_t error = AFC_E_SUCCESS;
    // The error code is not consulted; only whether a known entry was read matters.
    const AfcFileInfo info = AfcFileInfo::Read(afc, devicePath, &error);
    if (!info.IsKnown()) {
        return std::nullopt;
    }
    return info.Kind() == DeviceFileNode::Kind::Directory;
}

// Why creating `devicePath` as a folder (or file) failed: the device holds the other kind.
RestoreResult FailureAt(afc_client_t afc, const std::string& devicePath, bool wantFolder) {
    const std::optional<bool> folder = DeviceFolderAt(afc, devicePath);
    // A conflict needs an entry of the other kind. With wantFolder true, a file there gives
    // TypeConflict; a folder there or no readable entry gives Failed.
    if (folder && *folder != wantFolder) {
        DebugTrace("'%s' on the device is a %s, the backup has a %s\n", devicePath.c_str(),
                   *folder ? "folder" : "file", wantFolder ? "folder" : "file");
        return RestoreResult::TypeConflict;
    }
    DebugTrace("could not create '%s' on the device\n", devicePath.c_str());
    return RestoreResult::Failed;
}

// Uploads one PC file (opened without following links) to devicePath through `buffer`.
RestoreResult RestoreFile(afc_client_t afc, const std::string& pcPath,
                          const std::string& devicePath, std::vector<char>& buffer,
                          StepBytes& bytes, const std::atomic<bool>& stopRequested) {
    const PcFd fd = OpenPcFile(pcPath);
    if (!fd.IsOpen()) {
        DebugTrace("could not open '%s': %s\n", pcPath.c_str(), strerror(errno));
        return RestoreResult::Failed;
    }
    uint64_t handle = 0;
    // A zero handle counts as failure even when the call reports success.
    if (afc_file_open(afc, devicePath.c_str(), AFC_FOPEN_WRONLY, &handle) != AFC_E_SUCCESS ||
        handle == 0) {
        return FailureAt(afc, devicePath, false);
    }
    // Stays Stopped when a stop request ends the loop before end of file.
    RestoreResult result = RestoreResult::Stopped;
    while (!stopRequested.load()) {
        const ssize_t read = ::read(fd.Get(), buffer.data(), buffer.size());
        // An interrupted read is retried rather than treated as an error.
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read <= 0) {
            // End of file means the whole file went up; a read error fails it.
            result = read == 0 ? RestoreResult::Done : RestoreResult::Failed;
            if (read < 0) {
                DebugTrace("could not read '%s': %s\n", pcPath.c_str(), strerror(errno));
            }
            break;
        }
        uint32_t written = 0;
        // A short write fails the whole file; the rest is not resent.
        if (afc_file_write(afc, handle, buffer.data(), static_cast<uint32_t>(read), &written) !=
                AFC_E_SUCCESS ||
            written != static_cast<uint32_t>(read)) {
            DebugTrace("could not write '%s' on the device\n", devicePath.c_str());
            result = RestoreResult::Failed;
            break;
        }
        // Progress advances per chunk, so bytes of a file that later fails stay counted.
        bytes.Add(written);
    }
    // The handle is closed on every path; a close failure only turns Done into Failed and never
    // hides an earlier result.
    if (afc_file_close(afc, handle) != AFC_E_SUCCESS && result == RestoreResult::Done) {
        DebugTrace("could not close '%s' on the device\n", devicePath.c_str());
        result = RestoreResult::Failed;
    }
    return result;
}

// Makes the symbolic link of `entry` on the device. A link already there with the same text
// (from a restore cut short) is fine.
bool RestoreLink(afc_client_t afc, const ManifestEntry& entry) {
    const std::string devicePath = "/" + entry.path;
    // Any error from afc_make_link leads to the check below, which refuses an existing link with
    // other text or an entry of another kind.
    if (afc_make_link(afc, AFC_SYMLINK, entry.linkTarget.c_str(), devicePath.c_str()) ==
        AFC_E_SUCCESS) {
        return true;
    }
    afc_error_t error = AFC_E_SUCCESS;
    const AfcFileInfo info = AfcFileInfo::Read(afc, devicePath, &error);
    return info.Kind() == DeviceFileNode::Kind::Link && info.Text("LinkTarget") == entry.linkTarget;
}

}  // namespace

RestoreResult RestoreBackupToDevice(const std::vector<afc_client_t>& channels,
                                    const std::string& backupFolder, const BackupManifest& manifest,
                                    StepBytes& bytes, const std::atomic<bool>& stopRequested,
                                    std::vector<DataLink>& linksNotRestored) {
    // With no connection there is nothing to work through.
    if (channels.empty()) {
        return RestoreResult::Failed;
    }
    RestoreJournalWriter journal(backupFolder, manifest);
    // Every device folder exists before any file goes up, so that files can go up over all
    // the connections at once, in any order.
    std::vector<size_t> files;
    uint64_t total = 0;
    for (size_t index = 0; index < manifest.Entries().size(); ++index) {
        // The folder phase checks for a stop before each entry.
        if (stopRequested.load()) {
            return RestoreResult::Stopped;
        }
        const ManifestEntry& entry = manifest.Entries()[index];
        if (entry.IsFile()) {
            files.push_back(index);
            // The total sums only regular files' sizes and is stored before the uploads start.
            total += entry.size;
            continue;
        }
        if (entry.IsLink()) {
            // A link the device refuses is left out, and the journal never counts it as
            // written; the data it points to is restored all the same.
            if (!RestoreLink(channels.front(), entry)) {
                DebugTrace("could not make the link '%s' -> '%s' on the device\n",
                           entry.path.c_str(), entry.linkTarget.c_str());
                linksNotRestored.push_back({entry.path, entry.linkTarget});
            } else if (!journal.Finished(index)) {
                return RestoreResult::Failed;
            }
            continue;
        }
        const std::string devicePath = "/" + entry.path;
        // Folders are made one at a time on the first connection, in manifest order.
        if (afc_make_directory(channels.front(), devicePath.c_str()) != AFC_E_SUCCESS) {
            return FailureAt(channels.front(), devicePath, true);
        }
        // A journal write that fails ends the restore, so the journal never lags behind what the
        // device holds.
        if (!journal.Finished(index)) {
            return RestoreResult::Failed;
        }
    }
    bytes.total.store(total);
    // RunOnChannels reports only success or failure, so jobs raise a conflict through this shared
    // flag.
    std::atomic<bool> conflict{false};
    const bool restored = RunOnChannels(
        channels, files.size(),
        [&](afc_client_t afc, size_t job, std::vector<char>& buffer) {
            const size_t index = files[job];
            const ManifestEntry& entry = manifest.Entries()[index];
            // The start is recorded before any byte goes up, so an interrupted file is known to be
            // partly written.
            if (!journal.Started(index)) {
                return false;
            }
            const RestoreResult result = RestoreFile(
                afc, backupFolder + entry.path, "/" + entry.path, buffer, bytes, stopRequested);
            if (result == RestoreResult::TypeConflict) {
                conflict.store(true);
            }
            // Finished is recorded only after a complete upload.
            return result == RestoreResult::Done && journal.Finished(index);
        },
        stopRequested);
    if (restored) {
        return RestoreResult::Done;
    }
    // When the uploads fail, a conflict outranks a stop, and a stop outranks a plain failure.
    if (conflict.load()) {
        return RestoreResult::TypeConflict;
    }
    return stopRequested.load() ? RestoreResult::Stopped : RestoreResult::Failed;
}
