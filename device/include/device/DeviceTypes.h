// Records and callback codes that the device services share with the application.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Lockdown value name -> its text form (numbers end with a line feed). Byte-wise key order.
using DeviceProperties = std::map<std::string, std::string>;

// One installed user app as the installation proxy lists it.
struct InstalledApp {
    std::string bundleId;
    std::string displayName;
    std::string bundleName;
    std::string version;
    std::string iconPath;  // PNG file on the PC; empty when there is none
    std::string appIdentifier;
    uint64_t staticDiskUsage = 0;
    uint64_t dynamicDiskUsage = 0;
    bool hasMarkerFolder = false;  // the container holds "/Documents/1000ru1"
};

using InstalledAppList = std::vector<InstalledApp>;

// Payload of EventAppList and EventAppListRefreshed.
struct DeviceAppList {
    std::string udid;  // the device the apps were listed from
    InstalledAppList apps;
};

// Payload of EventDeviceName: the name a device tells before it is paired, and whose it is.
struct DeviceName {
    std::string udid;
    std::string name;
};

// First argument of DeviceEventCallback. The payload is valid only during the call.
enum DeviceEventCode {
    EventAttached = 1,          // payload: const char* UDID
    EventLocked = 2,            // payload: const char* UDID
    EventDeviceInfo = 3,        // payload: const DeviceProperties*
    EventDetached = 4,          // payload: const char* UDID
    EventAppList = 5,           // payload: const DeviceAppList*
    EventUntrusted = 6,         // payload: const char* UDID; waits for "Trust" on the device
    EventDeviceName = 7,        // payload: const DeviceName*, known before pairing
    EventAppListRefreshed = 9,  // payload: const DeviceAppList*
    EventAppListFailed = 10,    // payload: const char* UDID; the apps could not be listed
};

enum RepairStep {
    StepInstall = 2,
    StepUninstall = 3,
    StepBackup = 4,
    StepRestore = 5,
};

enum StepState {
    StateStarted = 1,
    StateRunning = 2,
    StateSucceeded = 3,
    StateFailed = 4,
};

// (code, payload, context): context is the value the application registered with it.
using DeviceEventCallback = void (*)(int code, const void* payload, void* context);
// (step, state, percent 0..100, tag of the command being executed).
using StepStatusCallback = void (*)(int step, int state, int percent, void* tag);
