// The device side of one repair: back up the app's data, uninstall the app, install the
// new package, restore the data, reporting every step.
//
// The data is always either on the device or in the backup folder: the backup must be
// complete before the uninstall starts, the backup folder is marked as the only copy just
// before it, and a later attempt keeps a marked backup instead of overwriting it. A repair
// counts as done only when the new package is installed and the whole backup is restored.
// An app that is not installed at all (and has no marked backup) is simply installed.
#pragma once

#include "DeviceConnection.h"
#include "InstallTracker.h"

#include "device/DeviceCommand.h"

#include <atomic>
#include <string>

class RepairSequence {
public:
    // statusSilenceLimitMs: how long an install or uninstall may go without any status
    // message before it counts as failed.
    RepairSequence(DeviceConnection& connection, InstallTracker& tracker,
                   const std::atomic<bool>& stopRequested, uint32_t statusSilenceLimitMs);

    // Runs the four phases; true when the app was repaired. Every way of ending early
    // leaves a StateFailed report as the last report of the command.
    bool Run(const DeviceCommand& command);

private:
    enum class WaitResult { Succeeded, Failed, Stopped };

    bool Backup();
    bool Uninstall();
    bool Install(bool& installed);
    bool Restore(bool installed);

    // Opens the installer for a phase; reports the phase failed when it cannot.
    bool OpenInstallerFor(RepairStep step);
    // Waits for the running install or uninstall to finish, testing every second. It also
    // ends when a stop is requested, when the status stream ended without a final status,
    // or when the stream stayed silent for longer than the limit.
    WaitResult WaitForStepDone(RepairStep step);
    // After a final status: waits until the status thread has ended, so that freeing the
    // installer cannot race with the thread's own clean-up.
    void AwaitStatusThreadEnd() const;
    void Report(RepairStep step, StepState state, int percent = 0) const;

    DeviceConnection& connection_;
    InstallTracker& tracker_;
    const std::atomic<bool>& stopRequested_;
    const uint32_t statusSilenceLimitMs_;
    std::string bundleId_;
    std::string packagePath_;
    std::string backupFolder_;
    InstalledApp app_;           // the app as the device listed it before the backup
    bool resumed_ = false;       // an earlier attempt's marked backup is used
    bool notInstalled_ = false;  // the app was not on the device: install only
};
