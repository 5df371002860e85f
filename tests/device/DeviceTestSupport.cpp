/*
 * Links the device tests to the simulator and to the worker. Fixture files start a simulator
 * process, and worker callbacks are copied into records that tests can wait on. Each callback gets
 * its recorder back through an opaque context or tag pointer and copies what the payload points
 * to, so a record outlives the callback. WorkerUnderTest waits until usbmux lists the device,
 * starts a CDeviceWorker whose device and command-end callbacks all feed one EventRecorder, and
 * WaitUntilServing then waits for the first app list.
 */
#include "DeviceTestSupport.h"

#include "platform/Ticks.h"

#include <libimobiledevice/libimobiledevice.h>

namespace device_test {

// Fixture names are joined to kFixtures. The socket address is exported only after a successful
// start; a failed start returns null.
std::unique_ptr<quillo::devicesim::SimulatorProcess> StartSimulator(
    const std::vector<std::string>& fixtureNames, double latencyMs, double bandwidthMBs) {
    quillo::devicesim::SimulatorProcess::Options options;
    for (const std::string& name : fixtureNames) {
        options.descriptions.push_back(kFixtures / name);
    }
    options.latencyMs = latencyMs;
    options.bandwidthMBs = bandwidthMBs;
    auto simulator = std::make_unique<quillo::devicesim::SimulatorProcess>(options);
    if (!simulator->start()) {
        return nullptr;
    }
    simulator->exportSocketAddress();
    return simulator;
}

// The code decides what the payload is: a udid string, a DeviceName or DeviceProperties. Any other
// code is read as a DeviceAppList, so a new code with another payload needs its own case here.
void EventRecorder::OnDeviceEvent(int code, const void* payload, void* context) {
    RecordedEvent event;
    event.code = code;
    event.when = std::chrono::steady_clock::now();
    switch (code) {
        case EventAttached:
        case EventLocked:
        case EventUntrusted:
        case EventDetached:
        case EventAppListFailed:
            event.udid = static_cast<const char*>(payload);
            break;
        case EventDeviceName:
            event.udid = static_cast<const DeviceName*>(payload)->udid;
            event.name = static_cast<const DeviceName*>(payload)->name;
            break;
        case EventDeviceInfo:
            event.properties = *static_cast<const DeviceProperties*>(payload);
            break;
        default:
            event.udid = static_cast<const DeviceAppList*>(payload)->udid;
            event.apps = static_cast<const DeviceAppList*>(payload)->apps;
            break;
    }
    static_cast<EventRecorder*>(context)->Add(std::move(event));
}

// The command is kept by address, so ends can be matched to their command. The outcome is loaded
// as it stands when the end is reported.
void EventRecorder::OnCommandEnd(const DeviceCommand& command, void* context) {
    RecordedEvent event;
    event.code = kCommandEnded;
    event.command = &command;
    event.outcome = command.outcome.load();
    event.when = std::chrono::steady_clock::now();
    static_cast<EventRecorder*>(context)->Add(std::move(event));
}

// Matches ends by command address. A count above one shows that an end was reported more than
// once.
size_t EventRecorder::EndsOf(const std::vector<RecordedEvent>& events,
                             const DeviceCommand* command) {
    size_t ends = 0;
    for (const RecordedEvent& event : events) {
        ends += event.code == kCommandEnded && event.command == command ? 1 : 0;
    }
    return ends;
}

// The hook runs before Add, so a test waiting for this report cannot see it before the hook has
// finished.
void StepRecorder::OnStepStatus(int step, int state, int percent, void* tag) {
    auto* recorder = static_cast<StepRecorder*>(tag);
    const StepReport report{step, state, percent};
    if (recorder->hook_) {
        recorder->hook_(report);
    }
    recorder->Add(report);
}

// Polls every 50 ms for up to kPatience, which is 60 s or 60000 ms. The elapsed time is a
// difference of uint32_t values, so it stays correct if the tick count wraps.
bool WaitUntilVisible(const std::string& udid) {
    const uint32_t start = GetTickCount();
    while (GetTickCount() - start < kPatience.count() * 1000) {
        idevice_t device = nullptr;
        if (idevice_new(&device, udid.c_str()) == IDEVICE_E_SUCCESS) {
            idevice_free(device);
            return true;
        }
        SleepMs(50);
    }
    return false;
}

WorkerUnderTest::WorkerUnderTest(const std::string& udid, const std::string& baseFolder,
                                 uint32_t statusSilenceLimitMs) {
    // The watcher starts a worker on the attach event; a worker started directly waits
    // until usbmux lists the device.
    WaitUntilVisible(udid);
    CDeviceWorker::Options options;
    options.onDeviceEvent = &EventRecorder::OnDeviceEvent;
    options.onStepStatus = &StepRecorder::OnStepStatus;
    options.onCommandEnd = &EventRecorder::OnCommandEnd;
    // Device events and command ends share this context. Step reports instead reach the
    // StepRecorder passed as each command's tag.
    options.callbackContext = &events_;
    options.baseFolder = baseFolder;
    options.statusSilenceLimitMs = statusSilenceLimitMs;
    worker_ = std::make_unique<CDeviceWorker>(udid, std::move(options));
    worker_->Start();
}

bool WorkerUnderTest::WaitUntilServing() const {
    return events_.WaitForCount(EventAppList, 1);
}

// Returns the first match, as a pointer into `apps`. It stays valid only while that list lives.
const InstalledApp* FindApp(const InstalledAppList& apps, const std::string& bundleId) {
    for (const InstalledApp& app : apps) {
        if (app.bundleId == bundleId) {
            return &app;
        }
    }
    return nullptr;
}

}  // namespace device_test
