// A unit of work queued on a device worker.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

enum DeviceCommandKind {
    RefreshApps = 1,
    RepairApp = 6,
};

enum class CommandOutcome { Pending, Succeeded, Failed };

// Why a repair ended before it was done.
enum class RepairFailure {
    None,
    DeviceUnplugged,    // the device went away (or stopped answering) during the repair
    DeviceLocked,       // the device refused a service until it is unlocked
    ContainerRefused,   // the device would not open the app's container
    BackupIncomplete,   // the app's data could not be copied to the PC completely
    DiskFull,           // no space left for the data, on the PC or on the device
    BadPackage,         // the package is no usable app for this bundle id (it was deleted)
    WrongSigning,       // the package is not signed as the catalogue promised (it was deleted)
    WrongVersion,       // the package holds another version than the catalogue's (deleted)
    UninstallRefused,   // the old app stayed on the device; detail: the device's error
    InstallRefused,     // the device refused the package (it was deleted); detail: its error
    RestoreIncomplete,  // the data could not be copied back completely; the backup is kept
    AppNotOnDevice,     // the app is gone from the device and nothing is there to restore
    ChoiceNeeded,       // the app was used after an interrupted repair: both the device and
                        // the PC hold data of their own; the person chooses which to keep
    TypeConflict,       // the device holds a file where the data has a folder, or the reverse
    Stopped,            // the worker was stopped (the program closes or the device left)
    Cancelled,          // taken off the queue before it started: the device was not touched
};

// The bytes that the step being executed carries between the PC and the device: the files of
// the backup, the package upload of the install, the files of the restore. The worker's
// threads write them as the bytes go; any thread may read them at any time (for an amount,
// a speed and the time left), without locking and without slowing the transfer.
struct StepBytes {
    std::atomic<int> step{0};        // the RepairStep the figures belong to; 0 before any
    std::atomic<uint64_t> done{0};   // bytes carried so far in that step
    std::atomic<uint64_t> total{0};  // bytes the step carries in all; 0 until known

    // A new step starts with nothing carried and its total not yet known.
    void Begin(int newStep) {
        done.store(0);
        total.store(0);
        step.store(newStep);
    }
    void Add(uint64_t bytes) { done.fetch_add(bytes, std::memory_order_relaxed); }
};

// What the catalogue promised about a repair's package: the application-identifier of its
// signing and its version. An empty field promises nothing (an unfinished repair of an app
// the catalogue no longer answers for, or the store app installed without an answer).
struct PromisedPackage {
    std::string appIdentifier;
    std::string version;
};

// A symbolic link of an app's data (its path in the container and the text it holds).
struct DataLink {
    std::string path;
    std::string target;
};

// Which copy a repair keeps when the device and a marked backup both hold data of their own.
enum class KeepChoice {
    Ask,     // neither: the repair ends with ChoiceNeeded
    Backup,  // restore the backup; the device's copy is set aside on the PC
    Phone,   // keep the device's data; the backup is set aside on the PC
};

// File count, total size and newest change of one copy of an app's data.
struct CopySummary {
    uint64_t files = 0;
    uint64_t bytes = 0;
    int64_t newestChange = 0;  // seconds since 1970; 0 when there are no files
};

// A number that no command made before it in this run has.
inline uint64_t NextCommandId() {
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1) + 1;
}

struct DeviceCommand {
    // Never given twice in a run: a report posted about the command names it by this number,
    // as a command made later may take the address of one freed in the meantime.
    const uint64_t id = NextCommandId();
    int kind = RefreshApps;
    std::string bundleId;      // RepairApp: the app to repair
    std::string packagePath;   // RepairApp: the new IPA on the PC
    PromisedPackage promised;  // RepairApp: checked before the device is touched
    std::string backupFolder;  // RepairApp: the app's backup folder on the PC, ending in '/'
    // RepairApp: install the package even when the app is not on the device and no marked
    // backup waits for it (the store's own app). Any other app that vanished fails with
    // AppNotOnDevice.
    bool installIfMissing = false;
    KeepChoice keep = KeepChoice::Ask;  // RepairApp: see KeepChoice
    void* tag = nullptr;                // echoed as the last argument of every step report

    // Written by the worker before it stores a Failed outcome, read once `outcome` is no
    // longer Pending: the step that failed (a RepairStep), the reason and its detail (the
    // device's error text, the file that could not be copied, ...).
    int failedStep = 0;
    RepairFailure failure = RepairFailure::None;
    std::string failureDetail;
    // Written with the outcome: the repair found the part of its backup that an interrupted
    // restore had written, and finished that restore.
    bool restoreFinished = false;
    // Written with the outcome: links of the backup the device refused to make. The rest of
    // the data is restored all the same; the person is told which links are missing.
    std::vector<DataLink> linksNotRestored;
    // Written before a ChoiceNeeded failure: what each copy holds.
    CopySummary backupCopy;
    CopySummary phoneCopy;

    // RepairApp: progress in bytes of the backup, install and restore steps (the uninstall
    // carries none). Begun for a step before its StateStarted report.
    StepBytes bytes;

    // Set by the worker when the command has ended. A repair is Succeeded only when the new
    // package is installed and the data is back on the device.
    std::atomic<CommandOutcome> outcome{CommandOutcome::Pending};
};

// Told once of every RepairApp command that ends (run, or failed without running because its
// worker had stopped; a refresh tells its end with its app list), after its outcome is set, outside
// the worker's locks, on the thread that ended it: the worker's, or the one that queued it on a
// worker that had already stopped. `context` is the value the application registered with its
// callbacks.
using CommandEndCallback = void (*)(const DeviceCommand& command, void* context);
