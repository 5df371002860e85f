// The process-wide watcher against the simulator: attach and detach events with their
// delays, two devices, and a passcode-locked device that is unlocked later.
#include "DeviceTestSupport.h"

#include "device/DeviceWatcher.h"

#include <gtest/gtest.h>

namespace device_test {
namespace {

using Events = std::vector<RecordedEvent>;

size_t CountFor(const Events& events, int code, const std::string& udid) {
    size_t count = 0;
    for (const RecordedEvent& event : events) {
        const bool sameDevice =
            event.udid == udid ||
            (event.code == EventDeviceInfo && event.properties.count("UniqueDeviceID") != 0 &&
             event.properties.at("UniqueDeviceID") == udid);
        count += event.code == code && sameDevice ? 1 : 0;
    }
    return count;
}

// App lists whose first app is `bundleId`.
size_t AppListsWith(const Events& events, const std::string& bundleId) {
    size_t count = 0;
    for (const RecordedEvent& event : events) {
        count += event.code == EventAppList && FindApp(event.apps, bundleId) != nullptr ? 1 : 0;
    }
    return count;
}

std::string CurrentUdid() {
    const auto worker = GetDeviceWatcher().CurrentWorker();
    return worker != nullptr ? worker->Udid() : "";
}

TEST(DeviceWatcher, FollowsAttachDetachAndLockedDevices) {
    auto simulator = StartSimulator({"phone.plist", "second.plist", "locked.plist"});
    ASSERT_NE(simulator, nullptr);
    TemporaryFolder cache;
    EventRecorder events;
    CDeviceWatcher& watcher = GetDeviceWatcher();
    watcher.SetDeviceEventCallback(&EventRecorder::OnDeviceEvent, &events);
    watcher.SetBaseFolder(cache.prefix());
    watcher.SetStepStatusCallback(&StepRecorder::OnStepStatus);
    watcher.Start();

    // The phone was plugged in before the subscription: it is reported all the same.
    ASSERT_TRUE(events.WaitUntil([](const Events& e) {
        return CountFor(e, EventAttached, kPhone) == 1 && AppListsWith(e, "com.example.notes") == 1;
    }));
    EXPECT_EQ(CountFor(events.Records(), EventDeviceInfo, kPhone), 1u);
    EXPECT_EQ(CurrentUdid(), kPhone);

    // A second device gets its own worker and becomes the current one.
    ASSERT_TRUE(simulator->attach(kSecond));
    ASSERT_TRUE(events.WaitUntil([](const Events& e) {
        return CountFor(e, EventAttached, kSecond) == 1 &&
               AppListsWith(e, "com.example.second") == 1;
    }));
    EXPECT_EQ(CurrentUdid(), kSecond);

    // Its detach is reported after the watcher's delay; the phone, still attached, is current
    // again.
    const auto unplugged = std::chrono::steady_clock::now();
    ASSERT_TRUE(simulator->detach(kSecond));
    ASSERT_TRUE(
        events.WaitUntil([](const Events& e) { return CountFor(e, EventDetached, kSecond) == 1; }));
    const auto detachedAt = events.Records().back().when;
    EXPECT_GE(detachedAt - unplugged, std::chrono::milliseconds(900));
    EXPECT_EQ(CurrentUdid(), kPhone);
    EXPECT_EQ(watcher.Worker(kSecond), nullptr);
    ASSERT_NE(watcher.Worker(kPhone), nullptr);
    // App lists name the device they come from.
    for (const RecordedEvent& event : events.Records()) {
        if (event.code == EventAppList && FindApp(event.apps, "com.example.second") != nullptr) {
            EXPECT_EQ(event.udid, kSecond);
        }
    }

    // A locked device reports EventLocked at every pairing attempt; unplugging it ends the
    // attempts.
    ASSERT_TRUE(simulator->attach(kLocked));
    ASSERT_TRUE(
        events.WaitUntil([](const Events& e) { return CountFor(e, EventLocked, kLocked) >= 2; }));
    ASSERT_TRUE(simulator->detach(kLocked));
    ASSERT_TRUE(
        events.WaitUntil([](const Events& e) { return CountFor(e, EventDetached, kLocked) == 1; }));
    EXPECT_EQ(CountFor(events.Records(), EventDeviceInfo, kLocked), 0u);

    // Plugged in again, it reports its information once it is unlocked, without a new attach.
    ASSERT_TRUE(simulator->attach(kLocked));
    const size_t lockedBefore = CountFor(events.Records(), EventLocked, kLocked);
    ASSERT_TRUE(events.WaitUntil([lockedBefore](const Events& e) {
        return CountFor(e, EventLocked, kLocked) >= lockedBefore + 2;
    }));
    ASSERT_TRUE(simulator->unlock(kLocked));
    ASSERT_TRUE(events.WaitUntil([](const Events& e) {
        return CountFor(e, EventDeviceInfo, kLocked) == 1 &&
               AppListsWith(e, "com.example.locked") == 1;
    }));
    EXPECT_EQ(CountFor(events.Records(), EventAttached, kLocked), 2u);
    EXPECT_EQ(CurrentUdid(), kLocked);

    for (const std::string& udid : {kPhone, kLocked}) {
        const size_t detachedBefore = CountFor(events.Records(), EventDetached, udid);
        ASSERT_TRUE(simulator->detach(udid));
        ASSERT_TRUE(events.WaitUntil([&](const Events& e) {
            return CountFor(e, EventDetached, udid) == detachedBefore + 1;
        }));
    }
    EXPECT_EQ(CurrentUdid(), "");
    // One device-information report and one app list per device that was paired.
    EXPECT_EQ(EventRecorder::CountOf(events.Records(), EventDeviceInfo), 3u);
    EXPECT_EQ(EventRecorder::CountOf(events.Records(), EventAppList), 3u);
    watcher.SetDeviceEventCallback(nullptr, nullptr);
}

}  // namespace
}  // namespace device_test
