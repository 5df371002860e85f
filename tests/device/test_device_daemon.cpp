// The watcher while usbmuxd comes and goes, against the simulator at its own socket: started
// after the watcher, restarted with three phones attached, stopped for good and started
// again. The watcher goes on listening throughout, and every attached phone is reported
// detached when the daemon stops and attached (and read again) when it is back.
#include "DeviceTestSupport.h"

#include "device/DeviceWatcher.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace device_test {
namespace {

using Events = std::vector<RecordedEvent>;
const std::vector<std::string> kThree = {kPhone, kSecond, kLocked};

size_t CountFor(const Events& events, int code, const std::string& udid) {
    size_t count = 0;
    for (const RecordedEvent& event : events) {
        count += event.code == code && event.udid == udid ? 1 : 0;
    }
    return count;
}

// Each of the phones has had `count` events with the code.
bool EachHas(const Events& events, int code, size_t count,
             const std::vector<std::string>& udids = kThree) {
    for (const std::string& udid : udids) {
        if (CountFor(events, code, udid) != count) {
            return false;
        }
    }
    return true;
}

// The fixture's description, plugged in from the start, written into `folder`.
std::filesystem::path AttachedCopy(const std::string& fixture,
                                   const std::filesystem::path& folder) {
    std::ifstream in(kFixtures / fixture);
    std::stringstream text;
    text << in.rdbuf();
    std::string description = text.str();
    const std::string detached = "<key>Attached</key><false/>";
    if (size_t at = description.find(detached); at != std::string::npos) {
        description.replace(at, detached.size(), "<key>Attached</key><true/>");
    }
    std::filesystem::path copy = folder / fixture;
    std::ofstream(copy) << description;
    return copy;
}

TEST(DeviceWatcherDaemon, FollowsADaemonThatStartsLateRestartsAndStops) {
    TemporaryFolder descriptions;
    TemporaryFolder state;
    quillo::devicesim::SimulatorProcess::Options options;
    for (const char* fixture : {"phone.plist", "second.plist", "locked.plist"}) {
        options.descriptions.push_back(AttachedCopy(fixture, descriptions.path()));
    }
    options.stateFolder = state.path();
    quillo::devicesim::SimulatorProcess daemon(options);
    // The address is chosen before the daemon runs, as a user's setting would be.
    ::setenv("USBMUXD_SOCKET_ADDRESS", ("UNIX:" + (state.path() / "usbmuxd.sock").string()).c_str(),
             1);

    TemporaryFolder cache;
    EventRecorder events;
    CDeviceWatcher& watcher = GetDeviceWatcher();
    watcher.SetDeviceEventCallback(&EventRecorder::OnDeviceEvent, &events);
    watcher.SetBaseFolder(cache.prefix());
    watcher.Start();

    // Started after the watcher: its three phones are seen and read.
    ASSERT_TRUE(daemon.start()) << daemon.error();
    ASSERT_TRUE(events.WaitUntil([](const Events& e) {
        return EachHas(e, EventAttached, 1) && CountFor(e, EventAppList, kPhone) == 1 &&
               CountFor(e, EventAppList, kSecond) == 1 && CountFor(e, EventLocked, kLocked) >= 1;
    }));

    // Restarted: each phone leaves, comes back and is read as if just plugged in.
    ASSERT_TRUE(daemon.restart()) << daemon.error();
    ASSERT_TRUE(events.WaitUntil([](const Events& e) {
        return EachHas(e, EventDetached, 1) && EachHas(e, EventAttached, 2) &&
               CountFor(e, EventAppList, kPhone) == 2 && CountFor(e, EventAppList, kSecond) == 2;
    }));
    // Every detach of a phone came before its attach again.
    for (const std::string& udid : kThree) {
        std::vector<int> codes;
        for (const RecordedEvent& event : events.Records()) {
            if (event.udid == udid &&
                (event.code == EventAttached || event.code == EventDetached)) {
                codes.push_back(event.code);
            }
        }
        EXPECT_EQ(codes, (std::vector<int>{EventAttached, EventDetached, EventAttached})) << udid;
    }
    for (const std::string& udid : kThree) {
        EXPECT_NE(watcher.Worker(udid), nullptr) << udid;
    }

    // Stopped for good: every phone is reported gone and none is current.
    daemon.stop();
    ASSERT_TRUE(events.WaitUntil([](const Events& e) { return EachHas(e, EventDetached, 2); }));
    EXPECT_EQ(watcher.CurrentWorker(), nullptr);

    // The watcher still listens: the daemon started once more brings the phones back.
    ASSERT_TRUE(daemon.start()) << daemon.error();
    ASSERT_TRUE(events.WaitUntil([](const Events& e) {
        return EachHas(e, EventAttached, 3) && CountFor(e, EventAppList, kPhone) == 3;
    }));
    watcher.SetDeviceEventCallback(nullptr, nullptr);
    daemon.stop();
}

}  // namespace
}  // namespace device_test
