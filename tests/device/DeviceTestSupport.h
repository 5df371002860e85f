// Test support for the device services against quillo-device-sim: recorders for device
// events and step reports, a worker driven directly, and temporary PC folders.
#pragma once

#include "device/DeviceTypes.h"
#include "device/DeviceWorker.h"

#include "quillo/devicesim/SimulatorProcess.h"

#include "TestFiles.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace device_test {

using test_files::ReadFile;
using test_files::TemporaryFolder;

inline const std::filesystem::path kFixtures =
    std::filesystem::path(QUILLO_SOURCE_DIR) / "tests/device/fixtures";
inline const std::string kPhone = "00008101-000A1B2C3D4E5F01";
inline const std::string kSecond = "5e2d1c0b9a8f7e6d5c4b3a291807f6e5d4c3b2a1";
inline const std::string kLocked = "00008030-000C0FFEE0C0FFEE";
inline constexpr std::chrono::seconds kPatience{60};

// Starts the simulator with the given fixture descriptions and points this process at it.
std::unique_ptr<quillo::devicesim::SimulatorProcess> StartSimulator(
    const std::vector<std::string>& fixtureNames, double latencyMs = 0, double bandwidthMBs = 0);

// The code under which the recorder keeps a command's end (CommandEndCallback).
inline constexpr int kCommandEnded = 100;

// One device event with copies of its payload.
struct RecordedEvent {
    int code = 0;
    const DeviceCommand* command = nullptr;            // kCommandEnded
    CommandOutcome outcome = CommandOutcome::Pending;  // kCommandEnded
    std::string udid;             // the device of every event but EventDeviceInfo
    std::string name;             // EventDeviceName
    DeviceProperties properties;  // EventDeviceInfo
    InstalledAppList apps;        // EventAppList, EventAppListRefreshed
    std::chrono::steady_clock::time_point when;
};

// A thread-safe list of records that tests can wait on.
template <typename Record>
class Recorder {
public:
    void Add(Record record) {
        std::lock_guard<std::mutex> lock(mutex_);
        records_.push_back(std::move(record));
        changed_.notify_all();
    }
    std::vector<Record> Records() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return records_;
    }
    // True once `done` holds for the records (within the time limit).
    bool WaitUntil(const std::function<bool(const std::vector<Record>&)>& done,
                   std::chrono::seconds limit = kPatience) const {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return done(records_); });
    }
    // True once `count` records with the code have arrived.
    bool WaitForCount(int code, size_t count, std::chrono::seconds limit = kPatience) const {
        return WaitUntil(
            [&](const std::vector<Record>& records) { return CountOf(records, code) >= count; },
            limit);
    }
    static size_t CountOf(const std::vector<Record>& records, int code) {
        size_t count = 0;
        for (const Record& record : records) {
            count += record.code == code ? 1 : 0;
        }
        return count;
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Record> records_;
};

class EventRecorder : public Recorder<RecordedEvent> {
public:
    // A DeviceEventCallback; the context is the recorder.
    static void OnDeviceEvent(int code, const void* payload, void* context);
    // A CommandEndCallback, recorded as kCommandEnded.
    static void OnCommandEnd(const DeviceCommand& command, void* context);
    // How often the end of `command` was told.
    static size_t EndsOf(const std::vector<RecordedEvent>& events, const DeviceCommand* command);
    size_t EndsOf(const DeviceCommand* command) const { return EndsOf(Records(), command); }
};

struct StepReport {
    int step = 0;
    int state = 0;
    int percent = 0;
    bool operator==(const StepReport&) const = default;
};

// Step reports of the commands whose tag is this recorder. An optional hook runs inside the
// callback, on the reporting thread, before the report is recorded.
class StepRecorder : public Recorder<StepReport> {
public:
    static void OnStepStatus(int step, int state, int percent, void* tag);
    void SetHook(std::function<void(const StepReport&)> hook) { hook_ = std::move(hook); }

private:
    std::function<void(const StepReport&)> hook_;
};

// True once usbmux lists the device (within the patience limit).
bool WaitUntilVisible(const std::string& udid);

// A worker driven directly (without the watcher), recording its events.
class WorkerUnderTest {
public:
    WorkerUnderTest(const std::string& udid, const std::string& baseFolder,
                    uint32_t statusSilenceLimitMs = 5 * 60 * 1000);
    // Waits for the start-up inventory (EventAppList).
    bool WaitUntilServing() const;
    CDeviceWorker& worker() { return *worker_; }
    const EventRecorder& events() const { return events_; }

private:
    EventRecorder events_;
    std::unique_ptr<CDeviceWorker> worker_;
};

// The app's entry in a list, or null.
const InstalledApp* FindApp(const InstalledAppList& apps, const std::string& bundleId);

}  // namespace device_test
