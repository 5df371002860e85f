#include "RepairSequence.h"

#include "BackupMark.h"
#include "ContainerBackup.h"
#include "ContainerRestore.h"
#include "PackageInstaller.h"

#include "common/Trace.h"
#include "platform/Ticks.h"

namespace {

constexpr uint32_t kStepPollMs = 1000;
// A status thread that delivered its final status ends at once; this only bounds the wait.
constexpr uint32_t kStatusThreadEndMs = 2000;
constexpr uint32_t kStatusThreadPollMs = 2;
constexpr const char* kDataRoots[] = {"Documents", "Library"};

}  // namespace

RepairSequence::RepairSequence(DeviceConnection& connection, InstallTracker& tracker,
                               const std::atomic<bool>& stopRequested,
                               uint32_t statusSilenceLimitMs)
    : connection_(connection),
      tracker_(tracker),
      stopRequested_(stopRequested),
      statusSilenceLimitMs_(statusSilenceLimitMs) {}

void RepairSequence::Report(RepairStep step, StepState state, int percent) const {
    tracker_.Reporter().Report(step, state, percent);
}

bool RepairSequence::Run(const DeviceCommand& command) {
    bundleId_ = command.bundleId;
    packagePath_ = command.packagePath;
    backupFolder_ = command.backupFolder;
    if (!backupFolder_.empty() && backupFolder_.back() != '/') {
        backupFolder_ += '/';
    }
    resumed_ = false;
    notInstalled_ = false;
    app_ = {};
    bool installed = false;
    return Backup() && Uninstall() && Install(installed) && Restore(installed);
}

bool RepairSequence::OpenInstallerFor(RepairStep step) {
    if (connection_.OpenInstaller()) {
        return true;
    }
    Report(step, StateFailed);
    connection_.CloseInstaller();
    return false;
}

bool RepairSequence::Backup() {
    Report(StepBackup, StateStarted);
    if (backupFolder_.empty()) {
        DebugTrace("no backup folder for '%s'\n", bundleId_.c_str());
        Report(StepBackup, StateFailed);
        return false;
    }
    if (HasOnlyCopyMark(backupFolder_)) {
        // An earlier attempt got as far as the uninstall: this backup is the only copy of the
        // data and must not be replaced by what the device holds now.
        DebugTrace("keeping the backup of '%s' from an earlier attempt\n", bundleId_.c_str());
        resumed_ = true;
        Report(StepBackup, StateSucceeded);
        return true;
    }
    if (!OpenInstallerFor(StepBackup)) {
        return false;
    }
    if (LookUpApp(connection_.Installer(), bundleId_, &app_) == AppPresence::Missing) {
        // A first install (the store's own app, for one): there is no data to keep.
        DebugTrace("'%s' is not installed; nothing to back up\n", bundleId_.c_str());
        notInstalled_ = true;
        connection_.CloseInstaller();
        Report(StepBackup, StateSucceeded);
        return true;
    }
    if (!connection_.OpenAppContainer(bundleId_)) {
        Report(StepBackup, StateFailed);
        connection_.CloseInstaller();
        return false;
    }
    Report(StepBackup, StateRunning);
    bool complete = true;
    for (const char* root : kDataRoots) {
        complete = complete && BackupContainerRoot(connection_.ContainerFs(), root, backupFolder_,
                                                   stopRequested_);
    }
    connection_.CloseAppContainer();
    connection_.CloseInstaller();
    if (!complete) {
        DebugTrace("the backup of '%s' is incomplete; the app is left installed\n",
                   bundleId_.c_str());
    }
    Report(StepBackup, complete ? StateSucceeded : StateFailed);
    return complete;
}

bool RepairSequence::Uninstall() {
    Report(StepUninstall, StateStarted);
    tracker_.Begin();
    if (notInstalled_) {
        Report(StepUninstall, StateSucceeded);
        return true;
    }
    if (!OpenInstallerFor(StepUninstall)) {
        return false;
    }
    if (resumed_) {
        const AppPresence presence = LookUpApp(connection_.Installer(), bundleId_);
        if (presence == AppPresence::Missing) {
            DebugTrace("'%s' is not installed; nothing to uninstall\n", bundleId_.c_str());
            connection_.CloseInstaller();
            Report(StepUninstall, StateSucceeded);
            return true;
        }
        if (presence != AppPresence::Installed) {
            connection_.CloseInstaller();
            Report(StepUninstall, StateFailed);
            return false;
        }
    } else if (!SetOnlyCopyMark(backupFolder_, {app_.displayName, app_.version, packagePath_})) {
        DebugTrace("could not mark the backup of '%s'; the app is left installed\n",
                   bundleId_.c_str());
        connection_.CloseInstaller();
        Report(StepUninstall, StateFailed);
        return false;
    }
    UninstallApp(connection_.Installer(), bundleId_, tracker_);
    // A failed uninstall does not stop the repair: installing over the app keeps its data.
    const WaitResult result = WaitForStepDone(StepUninstall);
    connection_.CloseInstaller();
    return result != WaitResult::Stopped;
}

bool RepairSequence::Install(bool& installed) {
    Report(StepInstall, StateStarted);
    tracker_.Begin();
    if (!OpenInstallerFor(StepInstall)) {
        return false;
    }
    const bool started = InstallPackage(connection_, packagePath_, tracker_);
    const WaitResult result = started ? WaitForStepDone(StepInstall) : WaitResult::Failed;
    connection_.CloseInstaller();
    if (!started) {
        Report(StepInstall, StateFailed);
        return false;
    }
    installed = result == WaitResult::Succeeded;
    return result != WaitResult::Stopped;
}

bool RepairSequence::Restore(bool installed) {
    Report(StepRestore, StateStarted);
    tracker_.Begin();
    if (notInstalled_) {
        Report(StepRestore, installed ? StateSucceeded : StateFailed, installed ? 100 : 0);
        return installed;
    }
    if (!OpenInstallerFor(StepRestore)) {
        return false;
    }
    if (!connection_.OpenAppContainer(bundleId_)) {
        Report(StepRestore, StateFailed);
        connection_.CloseAppContainer();
        connection_.CloseInstaller();
        return false;
    }
    Report(StepRestore, StateRunning);
    bool complete = true;
    for (const char* root : kDataRoots) {
        complete = complete && RestoreFolderToDevice(connection_.ContainerFs(),
                                                     backupFolder_ + root, "/", stopRequested_);
    }
    if (complete) {
        // The data is on the device again; a later attempt may take a fresh backup.
        ClearOnlyCopyMark(backupFolder_);
    } else {
        DebugTrace("the restore of '%s' is incomplete; the backup is kept\n", bundleId_.c_str());
    }
    const bool repaired = complete && installed;
    Report(StepRestore, repaired ? StateSucceeded : StateFailed, repaired ? 100 : 0);
    connection_.CloseAppContainer();
    connection_.CloseInstaller();
    return repaired;
}

RepairSequence::WaitResult RepairSequence::WaitForStepDone(RepairStep step) {
    for (;;) {
        if (tracker_.Done()) {
            AwaitStatusThreadEnd();
            return tracker_.Succeeded() ? WaitResult::Succeeded : WaitResult::Failed;
        }
        if (stopRequested_.load()) {
            DebugTrace("stopped while waiting for '%s'\n", bundleId_.c_str());
            Report(step, StateFailed);
            return WaitResult::Stopped;
        }
        // The status thread ended without a final status; or, when it never delivered a
        // message, the installer takes a new request again (it refuses one while the thread
        // runs).
        const bool streamEnded =
            tracker_.StatusThreadEnded() ||
            (!tracker_.StatusThreadRunning() &&
             LookUpApp(connection_.Installer(), bundleId_) != AppPresence::Busy);
        if (streamEnded) {
            if (tracker_.Done()) {
                continue;
            }
            DebugTrace("the status stream for '%s' ended without a final status\n",
                       bundleId_.c_str());
            Report(step, StateFailed);
            return WaitResult::Failed;
        }
        if (tracker_.MillisecondsSinceStatus() > statusSilenceLimitMs_) {
            DebugTrace("no status for '%s' within %u ms\n", bundleId_.c_str(),
                       statusSilenceLimitMs_);
            Report(step, StateFailed);
            return WaitResult::Failed;
        }
        SleepMs(kStepPollMs);
    }
}

void RepairSequence::AwaitStatusThreadEnd() const {
    const uint32_t start = GetTickCount();
    while (tracker_.StatusThreadRunning() && GetTickCount() - start < kStatusThreadEndMs) {
        SleepMs(kStatusThreadPollMs);
    }
}
