#include "device/DeviceWatcher.h"

#include "common/Trace.h"
#include "platform/Ticks.h"

#include <libimobiledevice/libimobiledevice.h>
#include <usbmuxd.h>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

constexpr uint32_t kEventWaitMs = 1000;
constexpr uint32_t kPassPauseMs = 1000;
constexpr uint32_t kDetachDelayMs = 1000;

}  // namespace

CDeviceWatcher& GetDeviceWatcher() {
    static CDeviceWatcher* const watcher = new CDeviceWatcher();
    return *watcher;
}

CDeviceWatcher::CDeviceWatcher() = default;

void CDeviceWatcher::Start() {
    std::call_once(started_, [this] {
        Subscribe();
        thread_ = std::thread(&CDeviceWatcher::WatcherThread, this);
    });
}

void CDeviceWatcher::Subscribe() {
    // While usbmuxd is not running, libusbmuxd by default waits for its socket to be created
    // in /var/run (inotify). That never sees a daemon at the address USBMUXD_SOCKET_ADDRESS
    // names, and misses one whose socket appears between the failed connect and the start of
    // the watch. Polling tries the address in use once a second instead, before the daemon's
    // first start and after each time it stops; on reconnecting, libusbmuxd reports every
    // attached device as newly attached (and had reported each as detached when it stopped).
    libusbmuxd_set_use_inotify(0);
    const auto handler = [](const idevice_event_t* event, void* target) {
        if (event != nullptr && event->udid != nullptr) {
            static_cast<CDeviceWatcher*>(target)->OnUsbmuxEvent(event->event, event->udid);
        }
    };
    if (idevice_event_subscribe(handler, this) == IDEVICE_E_SUCCESS) {
        subscribed_.store(true);
    } else {
        DebugTrace("call idevice_event_subscribe failed");
    }
}

void CDeviceWatcher::SetDeviceEventCallback(DeviceEventCallback callback, void* context) {
    callbackContext_.store(context);
    onDeviceEvent_.store(callback);
}

void CDeviceWatcher::SetBaseFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(baseFolderLock_);
    baseFolder_ = folder;
}

void CDeviceWatcher::SetStepStatusCallback(StepStatusCallback callback) {
    onStepStatus_.store(callback);
}

void CDeviceWatcher::SetCommandEndCallback(CommandEndCallback callback) {
    onCommandEnd_.store(callback);
}

std::shared_ptr<CDeviceWorker> CDeviceWatcher::CurrentWorker() const {
    std::lock_guard<std::mutex> lock(workersLock_);
    return currentWorker_;
}

std::shared_ptr<CDeviceWorker> CDeviceWatcher::Worker(const std::string& udid) const {
    std::lock_guard<std::mutex> lock(workersLock_);
    const auto found = workers_.find(udid);
    return found == workers_.end() ? nullptr : found->second;
}

void CDeviceWatcher::OnUsbmuxEvent(int type, const char* udid) {
    if (type == IDEVICE_DEVICE_PAIRED) {
        return;  // a pairing notice, not a change of the attached devices
    }
    const bool attached = type == IDEVICE_DEVICE_ADD;
    DebugTrace(attached ? "device connect %s \r\n" : "device disconnect %s \r\n", udid);
    {
        std::lock_guard<std::mutex> lock(eventLock_);
        events_.push_back({attached, udid});
    }
    eventSignal_.Set();
}

void CDeviceWatcher::WatcherThread() {
    for (;;) {
        if (!subscribed_.load()) {
            Subscribe();
        }
        eventSignal_.Wait(kEventWaitMs);
        std::optional<DeviceEvent> event;
        {
            std::lock_guard<std::mutex> lock(eventLock_);
            if (!events_.empty()) {
                event = std::move(events_.front());
                events_.pop_front();
            }
        }
        if (event) {
            if (event->attached) {
                Attach(event->udid);
            } else {
                Detach(event->udid);
            }
        }
        ReleaseFinishedWorkers();
        SleepMs(kPassPauseMs);
    }
}

void CDeviceWatcher::Attach(const std::string& udid) {
    CDeviceWorker::Options options;
    options.onDeviceEvent = onDeviceEvent_.load();
    options.onStepStatus = onStepStatus_.load();
    options.onCommandEnd = onCommandEnd_.load();
    options.callbackContext = callbackContext_.load();
    {
        std::lock_guard<std::mutex> lock(baseFolderLock_);
        options.baseFolder = baseFolder_;
    }
    const DeviceEventCallback callback = options.onDeviceEvent;
    void* const context = options.callbackContext;
    auto worker = std::make_shared<CDeviceWorker>(udid, std::move(options));
    std::shared_ptr<CDeviceWorker> replaced;
    {
        std::lock_guard<std::mutex> lock(workersLock_);
        replaced = std::exchange(workers_[udid], worker);
        std::erase(attachOrder_, udid);
        attachOrder_.push_back(udid);
        currentWorker_ = worker;
    }
    if (replaced != nullptr) {
        replaced->RequestStop();
        detachedWorkers_.push_back(std::move(replaced));
    }
    // Reported from here rather than from the usbmux thread, so that the attach of a device
    // plugged in again (or listed again by a restarted usbmuxd) never overtakes the report of
    // its detach still waiting in the queue.
    if (callback != nullptr) {
        callback(EventAttached, udid.c_str(), context);
    }
    worker->Start();
}

void CDeviceWatcher::Detach(const std::string& udid) {
    std::shared_ptr<CDeviceWorker> worker;
    {
        std::lock_guard<std::mutex> lock(workersLock_);
        const auto found = workers_.find(udid);
        if (found == workers_.end()) {
            return;
        }
        worker = found->second;
    }
    worker->RequestStop();
    SleepMs(kDetachDelayMs);
    // Forgotten before the report, so the application never finds the stopped worker
    // once it handles the detach, and finds the device that takes its place current.
    {
        std::lock_guard<std::mutex> lock(workersLock_);
        workers_.erase(udid);
        std::erase(attachOrder_, udid);
        if (currentWorker_ == worker) {
            currentWorker_ = attachOrder_.empty() ? nullptr : workers_.at(attachOrder_.back());
        }
    }
    if (DeviceEventCallback callback = onDeviceEvent_.load()) {
        callback(EventDetached, worker->Udid().c_str(), callbackContext_.load());
    }
    detachedWorkers_.push_back(std::move(worker));
}

void CDeviceWatcher::ReleaseFinishedWorkers() {
    std::erase_if(detachedWorkers_,
                  [](const std::shared_ptr<CDeviceWorker>& worker) { return worker->Finished(); });
}
