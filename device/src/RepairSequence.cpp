#include "RepairSequence.h"

#include "BackupManifest.h"
#include "BackupMark.h"
#include "ContainerBackup.h"
#include "ContainerJudgement.h"
#include "ContainerRestore.h"
#include "PackageInstaller.h"
#include "PcFile.h"
#include "RepairFolders.h"
#include "RestoreJournal.h"

#include "device/IpaArchive.h"

#include "common/CacheFolder.h"
#include "common/Trace.h"
#include "platform/Ticks.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kStepPollMs = 1000;
// A status thread that delivered its final status ends at once; this only bounds the wait.
constexpr uint32_t kStatusThreadEndMs = 2000;
constexpr uint32_t kStatusThreadPollMs = 2;
const std::vector<std::string> kDataRoots = {"Documents", "Library"};
// Connections to the app's container that a backup or restore uses at once. Each waits for
// one answer at a time; four keep the cable busy with the per-file round trips of small
// files.
constexpr size_t kContainerChannels = 4;
// Below this much free space a copy that failed is put down to a full disk.
constexpr uint64_t kLowSpaceBytes = 1024 * 1024;

bool PcSpaceLow(const std::string& folder) {
    struct statvfs info {};
    return ::statvfs(folder.c_str(), &info) == 0 &&
           static_cast<uint64_t>(info.f_bavail) * info.f_frsize < kLowSpaceBytes;
}

bool DeviceSpaceLow(afc_client_t afc) {
    char* value = nullptr;
    if (afc == nullptr || afc_get_device_info_key(afc, "FSFreeBytes", &value) != AFC_E_SUCCESS ||
        value == nullptr) {
        free(value);
        return false;
    }
    const bool low = std::strtoull(value, nullptr, 10) < kLowSpaceBytes;
    free(value);
    return low;
}

}  // namespace

RepairSequence::RepairSequence(DeviceConnection& connection, InstallTracker& tracker,
                               FolderRemover& remover, const std::atomic<bool>& stopRequested,
                               uint32_t statusSilenceLimitMs)
    : connection_(connection),
      tracker_(tracker),
      remover_(remover),
      stopRequested_(stopRequested),
      statusSilenceLimitMs_(statusSilenceLimitMs) {}

void RepairSequence::Report(RepairStep step, StepState state, int percent) const {
    tracker_.Reporter().Report(step, state, percent);
}

void RepairSequence::Record(RepairStep step, RepairFailure failure, std::string detail) {
    DebugTrace("the repair of '%s' failed at step %d (reason %d): %s\n", command_->bundleId.c_str(),
               static_cast<int>(step), static_cast<int>(failure), detail.c_str());
    command_->failedStep = step;
    command_->failure = failure;
    command_->failureDetail = std::move(detail);
}

void RepairSequence::Fail(RepairStep step, RepairFailure failure, std::string detail) {
    Record(step, failure, std::move(detail));
    Report(step, StateFailed);
}

RepairFailure RepairSequence::Diagnose(RepairFailure otherwise) {
    const lockdownd_error_t answer = connection_.OpenLockdown();
    connection_.CloseLockdown();
    if (answer == LOCKDOWN_E_PASSWORD_PROTECTED) {
        return RepairFailure::DeviceLocked;
    }
    if (answer != LOCKDOWN_E_SUCCESS) {
        return RepairFailure::DeviceUnplugged;
    }
    return stopRequested_.load() ? RepairFailure::Stopped : otherwise;
}

bool RepairSequence::Run(DeviceCommand& command) {
    command_ = &command;
    backupFolder_ = command.backupFolder;
    if (!backupFolder_.empty() && backupFolder_.back() != '/') {
        backupFolder_ += '/';
    }
    app_ = {};
    marked_ = false;
    notInstalled_ = false;
    command.restoreFinished = false;
    return CheckPackage() && Backup() && Uninstall() && Install() && Restore();
}

bool RepairSequence::CheckPackage() {
    std::string problem;
    const RepairFailure failure =
        CheckPackageFile(command_->packagePath, command_->bundleId, command_->promised, problem);
    if (failure == RepairFailure::None) {
        return true;
    }
    // A retry must not meet the same file again: it downloads the package anew.
    ::unlink(command_->packagePath.c_str());
    Fail(StepInstall, failure, problem);
    return false;
}

bool RepairSequence::OpenInstallerFor(RepairStep step) {
    if (connection_.OpenInstaller()) {
        return true;
    }
    connection_.CloseInstaller();
    Fail(step, Diagnose(RepairFailure::DeviceUnplugged), "no installation proxy");
    return false;
}

bool RepairSequence::Backup() {
    command_->bytes.Begin(StepBackup);
    Report(StepBackup, StateStarted);
    if (backupFolder_.empty()) {
        Fail(StepBackup, RepairFailure::BackupIncomplete, "no backup folder");
        return false;
    }
    const RepairFolders folders(backupFolder_, command_->bundleId);
    // A choice of the device's copy that was cut short is finished before anything else.
    if (!folders.FinishChoiceOfFetched()) {
        Fail(StepBackup, RepairFailure::BackupIncomplete, "the chosen copy could not be moved");
        return false;
    }
    marked_ = HasOnlyCopyMark(backupFolder_);
    if (!OpenInstallerFor(StepBackup)) {
        return false;
    }
    const AppPresence presence = LookUpApp(connection_.Installer(), command_->bundleId, &app_);
    bool done = false;
    if (presence == AppPresence::Unknown || presence == AppPresence::Busy) {
        Fail(StepBackup, Diagnose(RepairFailure::DeviceUnplugged), "the app lookup failed");
    } else if (presence == AppPresence::Missing) {
        notInstalled_ = true;
        if (marked_ && folders.HasFetched()) {
            // A copy of the container fetched before the app went: it may be the only copy
            // of what the person wrote since.
            done = Settle(folders);
        } else {
            done = marked_ || command_->installIfMissing;
            if (!done) {
                Fail(StepBackup, RepairFailure::AppNotOnDevice);
            }
        }
    } else if (!marked_) {
        // A copy fetched earlier is of data the device still holds.
        RemoveFolderTree(folders.Fetched());
        // A fresh backup starts empty: a file left by an earlier, cut-short attempt may since
        // have been deleted on the device and must not come back.
        RemoveFolderTree(backupFolder_);
        done = CreatePcFolder(backupFolder_) && BackupInto(backupFolder_);
        if (!done) {
            RemoveFolderTree(backupFolder_);
        }
    } else {
        // The app is back although a marked backup waits: the container is fetched whole,
        // then compared with the backup's evidence before anything on the device changes.
        RemoveFolderTree(folders.Fetched());
        done = CreatePcFolder(folders.Fetched()) && BackupInto(folders.Fetched());
        if (done) {
            const std::optional<BackupManifest> fetched = BackupManifest::Build(folders.Fetched());
            done = fetched && fetched->Save(folders.Fetched());
            if (!done) {
                Fail(StepBackup, RepairFailure::BackupIncomplete, "the copy could not be listed");
            }
        }
        if (!done) {
            RemoveFolderTree(folders.Fetched());  // the device still holds all of it
        }
        done = done && Settle(folders);
    }
    connection_.CloseInstaller();
    if (done) {
        Report(StepBackup, StateSucceeded);
    }
    return done;
}

bool RepairSequence::Settle(const RepairFolders& folders) {
    // The fetched copy is whole once its manifest is stored; a copy cut short is listed now.
    const bool whole = BackupManifest::IsStoredIn(folders.Fetched());
    const std::optional<BackupManifest> fetched =
        whole ? BackupManifest::Load(folders.Fetched()) : BackupManifest::Build(folders.Fetched());
    if (!fetched) {
        Fail(StepBackup, RepairFailure::BackupIncomplete, "the device's copy could not be read");
        return false;
    }
    const std::optional<BackupManifest> backup = BackupManifest::Load(backupFolder_);
    const ContainerVerdict verdict =
        JudgeContainer(backupFolder_, backup, RestoreJournal::Load(backupFolder_),
                       folders.Fetched(), *fetched, whole);
    if (verdict == ContainerVerdict::PartOfBackup) {
        DebugTrace("'%s' holds part of its backup: the restore is finished\n",
                   command_->bundleId.c_str());
        RemoveFolderTree(folders.Fetched());
        command_->restoreFinished = true;
        return true;
    }
    if (folders.FetchedIsKeptAlready(*fetched)) {
        // The person chose the backup and the device's copy is kept aside already: the repair
        // was interrupted after that choice.
        RemoveFolderTree(folders.Fetched());
        return true;
    }
    command_->backupCopy = backup ? backup->Summary() : CopySummary{};
    command_->phoneCopy = fetched->Summary();
    switch (command_->keep) {
        case KeepChoice::Ask:
            Fail(StepBackup, RepairFailure::ChoiceNeeded,
                 whole ? "" : "the device's copy is incomplete");
            return false;
        case KeepChoice::Backup:
            if (!folders.KeepFetchedAside()) {
                Fail(StepBackup, RepairFailure::BackupIncomplete,
                     "the device's copy could not be set aside");
                return false;
            }
            return true;
        case KeepChoice::Phone:
            break;
    }
    const MarkedRepair repair =
        ReadOnlyCopyMark(backupFolder_)
            .value_or(MarkedRepair{app_.displayName, app_.version, command_->packagePath});
    if (!folders.MakeFetchedTheBackup(repair)) {
        Fail(StepBackup, RepairFailure::BackupIncomplete,
             "the device's copy could not take the backup's place");
        return false;
    }
    return true;
}

bool RepairSequence::BackupInto(const std::string& folder) {
    if (!connection_.OpenAppContainer(command_->bundleId)) {
        Fail(StepBackup, Diagnose(RepairFailure::ContainerRefused));
        return false;
    }
    Report(StepBackup, StateRunning);
    connection_.OpenMoreContainerChannels(command_->bundleId, kContainerChannels - 1);
    const bool complete = BackupContainerRoots(connection_.ContainerChannels(), kDataRoots, folder,
                                               command_->bytes, stopRequested_);
    connection_.CloseAppContainer();
    if (!complete) {
        Fail(StepBackup,
             PcSpaceLow(folder) ? RepairFailure::DiskFull
                                : Diagnose(RepairFailure::BackupIncomplete),
             "the app is left installed");
    }
    return complete;
}

bool RepairSequence::Uninstall() {
    command_->bytes.Begin(StepUninstall);
    Report(StepUninstall, StateStarted);
    tracker_.Begin();
    if (notInstalled_) {
        Report(StepUninstall, StateSucceeded);
        return true;
    }
    if (!OpenInstallerFor(StepUninstall)) {
        return false;
    }
    // Written again over an earlier mark, so that it names the package of this attempt.
    if (!SetOnlyCopyMark(backupFolder_, {app_.displayName, app_.version, command_->packagePath})) {
        connection_.CloseInstaller();
        if (!marked_) {
            // The data is on the device still; an unmarked backup is no copy to keep.
            RemoveFolderTree(backupFolder_);
        }
        Fail(StepUninstall,
             PcSpaceLow(PcParentFolder(backupFolder_)) ? RepairFailure::DiskFull
                                                       : RepairFailure::BackupIncomplete,
             "the backup could not be marked");
        return false;
    }
    UninstallApp(connection_.Installer(), command_->bundleId, tracker_);
    const WaitResult result = WaitForStepDone();
    connection_.CloseInstaller();
    if (result == WaitResult::Stopped) {
        Fail(StepUninstall, Diagnose(RepairFailure::Stopped));
        return false;
    }
    if (result == WaitResult::Succeeded) {
        marked_ = true;
        return true;
    }
    // Failed or no final status: only the device can tell whether the old app is gone.
    const std::string detail = result == WaitResult::Failed
                                   ? tracker_.ErrorText()
                                   : std::string("the uninstall ended without a final status");
    const AppPresence presence = AskWhetherInstalled();
    if (presence == AppPresence::Missing) {
        marked_ = true;
        return true;
    }
    if (presence == AppPresence::Installed && !marked_) {
        // The data is still on the device: this backup is no only copy after all.
        ClearOnlyCopyMark(backupFolder_);
        RemoveFolderTree(backupFolder_);
    }
    Record(StepUninstall,
           presence == AppPresence::Installed ? RepairFailure::UninstallRefused
                                              : Diagnose(RepairFailure::DeviceUnplugged),
           detail);
    if (result == WaitResult::Unknown) {
        Report(StepUninstall, StateFailed);  // a refusal was reported by the status handler
    }
    return false;
}

bool RepairSequence::Install() {
    command_->bytes.Begin(StepInstall);
    Report(StepInstall, StateStarted);
    tracker_.Begin();
    if (!OpenInstallerFor(StepInstall)) {
        return false;
    }
    const bool started =
        InstallPackage(connection_, command_->packagePath, tracker_, command_->bytes);
    const WaitResult result = started ? WaitForStepDone() : WaitResult::Failed;
    connection_.CloseInstaller();
    if (!started) {
        Fail(StepInstall, Diagnose(RepairFailure::InstallRefused),
             "the package could not be handed to the device");
        return false;
    }
    switch (result) {
        case WaitResult::Succeeded:
            return true;
        case WaitResult::Stopped:
            Fail(StepInstall, Diagnose(RepairFailure::Stopped));
            return false;
        case WaitResult::Failed:
            // The device refused this package: the retry downloads it again. The status
            // handler has reported the failure already.
            ::unlink(command_->packagePath.c_str());
            Record(StepInstall, RepairFailure::InstallRefused, tracker_.ErrorText());
            return false;
        case WaitResult::Unknown:
            break;
    }
    // No final status: only the device can tell whether the app is there now.
    const AppPresence presence = AskWhetherInstalled();
    if (presence == AppPresence::Installed) {
        DebugTrace("'%s' is installed although its install ended without a final status\n",
                   command_->bundleId.c_str());
        Report(StepInstall, StateSucceeded, 100);
        return true;
    }
    Fail(StepInstall,
         presence == AppPresence::Missing ? RepairFailure::InstallRefused
                                          : Diagnose(RepairFailure::DeviceUnplugged),
         "the install ended without a final status");
    return false;
}

bool RepairSequence::Restore() {
    command_->bytes.Begin(StepRestore);
    Report(StepRestore, StateStarted);
    tracker_.Begin();
    // A first install (no data, no mark) has nothing to bring back.
    if ((!notInstalled_ || marked_) && !RestoreBackup()) {
        return false;
    }
    // The data is on the device again: the backup has served its purpose.
    ClearOnlyCopyMark(backupFolder_);
    remover_.Remove(backupFolder_);
    Report(StepRestore, StateSucceeded, 100);
    return true;
}

bool RepairSequence::RestoreBackup() {
    // A mark written by an older version has no manifest: the folder is the backup.
    std::optional<BackupManifest> manifest = BackupManifest::Load(backupFolder_);
    if (!manifest) {
        manifest = BackupManifest::Build(backupFolder_);
    }
    if (!manifest) {
        Fail(StepRestore, RepairFailure::RestoreIncomplete, "the backup could not be listed");
        return false;
    }
    if (!OpenInstallerFor(StepRestore)) {
        return false;
    }
    if (!connection_.OpenAppContainer(command_->bundleId)) {
        connection_.CloseInstaller();
        Fail(StepRestore, Diagnose(RepairFailure::ContainerRefused));
        return false;
    }
    Report(StepRestore, StateRunning);
    connection_.OpenMoreContainerChannels(command_->bundleId, kContainerChannels - 1);
    command_->linksNotRestored.clear();
    const RestoreResult result =
        RestoreBackupToDevice(connection_.ContainerChannels(), backupFolder_, *manifest,
                              command_->bytes, stopRequested_, command_->linksNotRestored);
    const bool spaceLow =
        result == RestoreResult::Failed && DeviceSpaceLow(connection_.ContainerFs());
    connection_.CloseAppContainer();
    connection_.CloseInstaller();
    if (result == RestoreResult::TypeConflict) {
        Fail(StepRestore, RepairFailure::TypeConflict, "the backup is kept");
    } else if (result != RestoreResult::Done) {
        Fail(StepRestore,
             spaceLow ? RepairFailure::DiskFull : Diagnose(RepairFailure::RestoreIncomplete),
             "the backup is kept");
    }
    return result == RestoreResult::Done;
}

AppPresence RepairSequence::AskWhetherInstalled() {
    AppPresence presence = AppPresence::Unknown;
    if (connection_.OpenInstaller()) {
        presence = LookUpApp(connection_.Installer(), command_->bundleId);
    }
    connection_.CloseInstaller();
    return presence;
}

RepairSequence::WaitResult RepairSequence::WaitForStepDone() {
    for (;;) {
        if (tracker_.Done()) {
            AwaitStatusThreadEnd();
            return tracker_.Succeeded() ? WaitResult::Succeeded : WaitResult::Failed;
        }
        if (stopRequested_.load()) {
            DebugTrace("stopped while waiting for '%s'\n", command_->bundleId.c_str());
            // The caller closes the installer next; the status thread may still be reading
            // from it until the unplugged connection ends its read.
            AwaitStatusThreadEnd();
            return WaitResult::Stopped;
        }
        // The status thread ended without a final status; or, when it never delivered a
        // message, the installer takes a new request again (it refuses one while the thread
        // runs).
        const bool streamEnded =
            tracker_.StatusThreadEnded() ||
            (!tracker_.StatusThreadRunning() &&
             LookUpApp(connection_.Installer(), command_->bundleId) != AppPresence::Busy);
        if (streamEnded) {
            if (tracker_.Done()) {
                continue;
            }
            DebugTrace("the status stream for '%s' ended without a final status\n",
                       command_->bundleId.c_str());
            return WaitResult::Unknown;
        }
        if (tracker_.MillisecondsSinceStatus() > statusSilenceLimitMs_) {
            DebugTrace("no status for '%s' within %u ms\n", command_->bundleId.c_str(),
                       statusSilenceLimitMs_);
            return WaitResult::Unknown;
        }
        tracker_.WaitForEnd(kStepPollMs);
    }
}

void RepairSequence::AwaitStatusThreadEnd() const {
    const uint32_t start = GetTickCount();
    while (tracker_.StatusThreadRunning() && GetTickCount() - start < kStatusThreadEndMs) {
        SleepMs(kStatusThreadPollMs);
    }
}
