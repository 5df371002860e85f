// A unit of work queued on a device worker.
#pragma once

#include <atomic>
#include <string>

enum DeviceCommandKind {
    RefreshApps = 1,
    RepairApp = 6,
};

enum class CommandOutcome { Pending, Succeeded, Failed };

struct DeviceCommand {
    int kind = RefreshApps;
    std::string bundleId;      // RepairApp: the app to repair
    std::string packagePath;   // RepairApp: the new IPA on the PC
    std::string backupFolder;  // RepairApp: the app's backup folder on the PC, ending in '/'
    void* tag = nullptr;       // echoed as the last argument of every step report

    // Set by the worker when the command has ended. A repair is Succeeded only when the new
    // package is installed and the data is back on the device.
    std::atomic<CommandOutcome> outcome{CommandOutcome::Pending};
};
