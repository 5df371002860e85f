// The worker of one attached device: its own thread opens the device, waits until pairing
// works, reads the properties and the installed apps, keeps the heartbeat going and then
// executes queued commands one after the other.
#pragma once

#include "device/DeviceCommand.h"
#include "device/DeviceTypes.h"

#include "platform/Event.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class DeviceConnection;
class FolderRemover;
class InstallTracker;
class StepReporter;

class CDeviceWorker {
public:
    struct Options {
        DeviceEventCallback onDeviceEvent = nullptr;
        StepStatusCallback onStepStatus = nullptr;
        CommandEndCallback onCommandEnd = nullptr;
        void* callbackContext = nullptr;
        // PC folder (ending with '/') that receives the per-device folder.
        std::string baseFolder;
        // An install or uninstall that sends no status message for this long has failed.
        uint32_t statusSilenceLimitMs = 5 * 60 * 1000;
    };

    CDeviceWorker(std::string udid, Options options);
    // Requests a stop and waits for the worker's threads.
    ~CDeviceWorker();
    CDeviceWorker(const CDeviceWorker&) = delete;
    CDeviceWorker& operator=(const CDeviceWorker&) = delete;

    void Start();
    // Ends waits, loops and the command loop at their next check.
    void RequestStop();
    // True once the worker's thread has run to its end.
    bool Finished() const { return finished_.load(); }
    const std::string& Udid() const { return udid_; }

    // Queues a repair of bundleId with the package on the PC, which must be what `promised`
    // says; the caller keeps the command and can read its outcome once the worker has run it.
    // installIfMissing: see DeviceCommand.
    std::shared_ptr<DeviceCommand> QueueRepairCommand(const std::string& bundleId,
                                                      const std::string& packagePath,
                                                      const PromisedPackage& promised,
                                                      const std::string& backupFolder,
                                                      bool installIfMissing, void* tag,
                                                      KeepChoice keep = KeepChoice::Ask);
    // Takes the command off the queue if the worker has not begun it: it then ends Failed with
    // Cancelled and never touches the device. False once it has begun (a running repair goes
    // on to its end: stopping it halfway would leave the app and its data in between).
    bool CancelQueued(const DeviceCommand& command);
    // Queues a new inventory, reported with EventAppListRefreshed (EventAppListFailed when the
    // installation proxy cannot list the apps).
    void QueueRefreshCommand();

private:
    void WorkerThread();
    void HeartbeatThread(void* heartbeat);
    void WaitForPairing();
    void RunInventory(DeviceEventCode code);
    void RunCommands();
    void Execute(DeviceCommand& command);
    void Queue(std::shared_ptr<DeviceCommand> command);
    // Fails the commands still queued, refuses new ones and marks the worker finished.
    void Finish();
    // Sets the command's outcome and tells the application (never under commandLock_).
    void End(DeviceCommand& command, CommandOutcome outcome) const;
    void FailUnrun(DeviceCommand& command) const;
    void SendEvent(int code, const void* payload) const;
    // Sleeps in short steps; false when a stop was requested meanwhile.
    bool SleepUnlessStopped(uint32_t milliseconds) const;

    const std::string udid_;
    const Options options_;
    std::string deviceFolder_;     // worker thread only
    DeviceProperties properties_;  // worker thread only
    DeviceAppList listing_;        // worker thread only

    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> finished_{false};

    std::mutex commandLock_;
    std::deque<std::shared_ptr<DeviceCommand>> commands_;
    bool closed_ = false;  // under commandLock_: the thread has ended, nothing runs any more
    Event commandSignal_{Event::Reset::Auto};

    std::unique_ptr<StepReporter> reporter_;
    std::unique_ptr<InstallTracker> tracker_;
    std::unique_ptr<DeviceConnection> connection_;
    std::unique_ptr<FolderRemover> remover_;  // used by the worker thread
    std::thread thread_;
    std::thread heartbeatThread_;
};
