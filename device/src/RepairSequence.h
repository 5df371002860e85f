// The device side of one repair: check the package, back up the app's data, uninstall the
// app, install the new package, restore the data, reporting every step.
//
// The data is always either on the device or in the backup folder: the backup must be
// complete before the uninstall starts, the backup folder is marked as the only copy just
// before it, and a marked backup is never overwritten. A repair counts as done only when the
// new package is installed and the whole backup is restored (but for links the device refuses
// to make, which the command names); the backup folder then loses its mark and goes (its
// files in the background).
//
// Where the data comes from depends on what the repair finds:
// - the app is installed, no mark: a fresh backup, into an emptied folder;
// - the app is installed and a mark exists (an earlier repair got past its uninstall, then
//   the app came back): the container is fetched whole to the PC and judged against the
//   backup's evidence (see ContainerJudgement.h). What a cut-short restore left is replaced
//   by the backup; data written since makes the person choose which copy to keep, and the
//   other copy is set aside on the PC, never mixed with the chosen one;
// - the app is missing and a mark exists: the marked backup is installed back, unless a
//   copy fetched before the app went is waiting: it is judged as above;
// - the app is missing, no mark: only the store's own app (installIfMissing) is installed;
//   any other app fails with AppNotOnDevice.
#pragma once

#include "DeviceConnection.h"
#include "FolderRemover.h"
#include "InstallTracker.h"
#include "PackageInstaller.h"
#include "RepairFolders.h"

#include "device/DeviceCommand.h"
#include "device/DeviceTypes.h"

#include <atomic>
#include <string>

class RepairSequence {
public:
    // statusSilenceLimitMs: how long an install or uninstall may go without any status
    // message before its outcome counts as unknown. `remover` takes the backup folders that
    // have served their purpose.
    RepairSequence(DeviceConnection& connection, InstallTracker& tracker, FolderRemover& remover,
                   const std::atomic<bool>& stopRequested, uint32_t statusSilenceLimitMs);

    // Runs the phases; true when the app was repaired. Every way of ending early leaves a
    // StateFailed report as the last report of the command and records the failed step,
    // the reason and its detail in the command.
    bool Run(DeviceCommand& command);

private:
    enum class WaitResult { Succeeded, Failed, Unknown, Stopped };

    bool CheckPackage();
    bool Backup();
    bool BackupInto(const std::string& folder);
    // Decides between a marked backup and the copy of the container fetched beside it.
    bool Settle(const RepairFolders& folders);
    bool Uninstall();
    bool Install();
    bool Restore();
    bool RestoreBackup();

    // Opens the installer for a phase; records the failure when it cannot.
    bool OpenInstallerFor(RepairStep step);
    // Waits for the running install or uninstall to finish, testing every second. Unknown
    // when the status stream ended without a final status or stayed silent for longer than
    // the limit; Stopped when a stop was requested.
    WaitResult WaitForStepDone();
    // After a final status: waits until the status thread has ended, so that freeing the
    // installer cannot race with the thread's own clean-up.
    void AwaitStatusThreadEnd() const;
    // Asks the device whether the app is installed, through a fresh installer connection.
    AppPresence AskWhetherInstalled();
    // The reason for a failed device operation: a stop, a device that is gone or locked, or
    // else `otherwise`.
    RepairFailure Diagnose(RepairFailure otherwise);
    // Records in the command why the repair ended at the step.
    void Record(RepairStep step, RepairFailure failure, std::string detail);
    // Records why, then reports the step failed.
    void Fail(RepairStep step, RepairFailure failure, std::string detail = {});
    void Report(RepairStep step, StepState state, int percent = 0) const;

    DeviceConnection& connection_;
    InstallTracker& tracker_;
    FolderRemover& remover_;
    const std::atomic<bool>& stopRequested_;
    const uint32_t statusSilenceLimitMs_;
    DeviceCommand* command_ = nullptr;
    std::string backupFolder_;
    InstalledApp app_;           // the app as the device listed it before the backup
    bool marked_ = false;        // the backup folder holds the only copy of the data
    bool notInstalled_ = false;  // the app was not on the device at the start
};
