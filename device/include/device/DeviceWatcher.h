// The process-wide watcher of usbmux attach and detach events. It gives every attached
// device a CDeviceWorker and remembers the most recently attached one as the current
// worker, the device the application shows. When the current device leaves, the most
// recently attached of the others becomes current.
#pragma once

#include "device/DeviceTypes.h"
#include "device/DeviceWorker.h"

#include "platform/Event.h"

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CDeviceWatcher {
public:
    // Device events go to `callback` with `context` as the third argument; null disables.
    void SetDeviceEventCallback(DeviceEventCallback callback, void* context);
    // PC folder (ending with '/') under which workers create their per-device folders.
    void SetBaseFolder(const std::string& folder);
    // Copied into every worker created afterwards.
    void SetStepStatusCallback(StepStatusCallback callback);
    // Copied into every worker created afterwards; called with the device event context.
    void SetCommandEndCallback(CommandEndCallback callback);
    // Subscribes to usbmux events and starts the watcher thread; later calls do nothing. Called
    // once the callbacks and the base folder are set, because a device already attached is
    // given its worker at once, with the settings of that moment.
    void Start();

    // The worker of the most recently attached device still attached; null when none is.
    std::shared_ptr<CDeviceWorker> CurrentWorker() const;
    // The worker of an attached device; null once its detach is being handled.
    std::shared_ptr<CDeviceWorker> Worker(const std::string& udid) const;

private:
    friend CDeviceWatcher& GetDeviceWatcher();

    struct DeviceEvent {
        bool attached = false;
        std::string udid;
    };

    CDeviceWatcher();
    ~CDeviceWatcher() = delete;  // lives as long as the process

    // Subscribes to usbmux events; tried again on every pass of the watcher thread until it
    // succeeds.
    void Subscribe();
    // Runs on the usbmux listener thread for every usbmux event (type as libimobiledevice
    // numbers it).
    void OnUsbmuxEvent(int type, const char* udid);
    void WatcherThread();
    void Attach(const std::string& udid);
    void Detach(const std::string& udid);
    // Drops workers that were detached and whose threads have ended.
    void ReleaseFinishedWorkers();

    std::atomic<bool> subscribed_{false};
    std::atomic<DeviceEventCallback> onDeviceEvent_{nullptr};
    std::atomic<void*> callbackContext_{nullptr};
    std::atomic<StepStatusCallback> onStepStatus_{nullptr};
    std::atomic<CommandEndCallback> onCommandEnd_{nullptr};
    mutable std::mutex baseFolderLock_;
    std::string baseFolder_;

    std::mutex eventLock_;
    std::deque<DeviceEvent> events_;
    Event eventSignal_{Event::Reset::Auto};

    mutable std::mutex workersLock_;
    std::map<std::string, std::shared_ptr<CDeviceWorker>> workers_;
    std::vector<std::string> attachOrder_;  // UDIDs of workers_, most recently attached last
    std::shared_ptr<CDeviceWorker> currentWorker_;
    std::vector<std::shared_ptr<CDeviceWorker>> detachedWorkers_;  // watcher thread only

    std::once_flag started_;
    std::thread thread_;
};

// The watcher; the first call creates it (not yet started).
CDeviceWatcher& GetDeviceWatcher();
