// A worker's start-up and refresh inventory against the simulated iPhone: properties,
// installed apps with their versions, the marker-folder probe and the icon cache.
#include "DeviceTestSupport.h"

#include "DeviceConnection.h"
#include "DeviceInventory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace device_test {
namespace {

namespace fs = std::filesystem;

// All tests share one simulator process started from phone.plist, while each test gets a fresh
// worker and a fresh cache folder.
class WorkerInventoryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // release() hands ownership to the static pointer, which TearDownTestSuite deletes. A
        // failed assertion here does not stop the tests from running, so SetUp checks the pointer
        // again.
        simulator_ = StartSimulator({"phone.plist"}).release();
        ASSERT_NE(simulator_, nullptr);
    }
    static void TearDownTestSuite() {
        delete simulator_;
        simulator_ = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(simulator_, nullptr);
        worker_ = std::make_unique<WorkerUnderTest>(kPhone, cache_.prefix());
        // Once the worker is serving, the start-up events are already recorded, so the tests read
        // them without waiting.
        ASSERT_TRUE(worker_->WaitUntilServing());
    }

    // The icon cache lays out its files as <cache>/<udid>/<bundleId>.png.
    std::string IconPath(const std::string& bundleId) const {
        return cache_.prefix() + kPhone + "/" + bundleId + ".png";
    }

    static quillo::devicesim::SimulatorProcess* simulator_;
    TemporaryFolder cache_;
    std::unique_ptr<WorkerUnderTest> worker_;
};

quillo::devicesim::SimulatorProcess* WorkerInventoryTest::simulator_ = nullptr;

bool IsPng(const std::string& path) {
    // rfind at position 0 tests only the prefix, here the first four bytes of the PNG signature.
    return ReadFile(path).rfind("\x89PNG", 0) == 0;
}

TEST_F(WorkerInventoryTest, ReportsTheNameThenPropertiesThenTheAppList) {
    auto events = worker_->events().Records();
    // Start-up yields exactly three events, and the device name comes first.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].code, EventDeviceName);  // known before pairing
    EXPECT_EQ(events[0].name, "Test Phone");
    EXPECT_EQ(events[0].udid, kPhone);
    // Dropping the name event makes index 0 the properties and index 1 the app list.
    events.erase(events.begin());
    EXPECT_EQ(events[0].code, EventDeviceInfo);
    EXPECT_EQ(events[1].code, EventAppList);

    const DeviceProperties& properties = events[0].properties;
    // Values are compared as exact text, including the trailing newlines that some of them carry.
    const std::pair<const char*, const char*> expected[] = {
        {"DeviceName", "Test Phone"},
        {"UniqueDeviceID", kPhone.c_str()},
        {"ProductVersion", "16.1"},
        {"BatteryCurrentCapacity", "85\n"},
        {"BatteryIsCharging", "false"},
        {"TotalDataCapacity", "64000000000\n"},
        {"TotalDataAvailable", "12345678901\n"},
    };
    for (const auto& [key, text] : expected) {
        ASSERT_EQ(properties.count(key), 1u) << key;
        EXPECT_EQ(properties.at(key), text) << key;
    }
}

TEST_F(WorkerInventoryTest, ListsAppsWithVersionChoiceMarkerAndIcons) {
    // The app list is taken from the last start-up event.
    const InstalledAppList apps = worker_->events().Records().back().apps;
    // The rows give the exact order of the list. An app without a name shows its bundle id, the
    // version and app identifier may be empty, and only notes has the marker folder.
    const struct {
        const char* bundleId;
        const char* displayName;
        const char* version;
        const char* appIdentifier;
        bool marker;
    } expected[] = {
        {"com.example.notes", "Notes 笔记", "2.0.1", "OLDTEAM001.com.example.notes", true},
        {"com.example.chess", "Chess", "1.0", "OLDTEAM001.com.example.chess", false},
        {"com.example.reader", "Reader", "3.0.2", "", false},
        {"com.example.short", "Short", "3", "", false},
        {"com.example.plain", "com.example.plain", "", "", false},
    };
    ASSERT_EQ(apps.size(), std::size(expected));
    for (size_t i = 0; i < apps.size(); ++i) {
        const auto& want = expected[i];
        EXPECT_EQ(apps[i].bundleId, want.bundleId);
        EXPECT_EQ(apps[i].displayName, want.displayName) << want.bundleId;
        EXPECT_EQ(apps[i].version, want.version) << want.bundleId;
        EXPECT_EQ(apps[i].appIdentifier, want.appIdentifier) << want.bundleId;
        EXPECT_EQ(apps[i].hasMarkerFolder, want.marker) << want.bundleId;
        EXPECT_EQ(apps[i].iconPath, IconPath(want.bundleId));
        EXPECT_TRUE(IsPng(apps[i].iconPath)) << want.bundleId;
    }
}

TEST_F(WorkerInventoryTest, RefreshesBackToBackReusingCachedIcons) {
    // A cached icon is never fetched again, a missing one is.
    const std::string reused = IconPath("com.example.notes");
    const std::string refetched = IconPath("com.example.chess");
    // The notes icon is overwritten with non-PNG text, so a refetch would show; the chess icon is
    // deleted.
    std::ofstream(reused, std::ios::trunc) << "cached icon";
    fs::remove(refetched);

    // Two refreshes are queued back to back, and the test waits until both refreshed lists have
    // arrived.
    worker_->worker().QueueRefreshCommand();
    worker_->worker().QueueRefreshCommand();
    ASSERT_TRUE(worker_->events().WaitForCount(EventAppListRefreshed, 2));

    const auto events = worker_->events().Records();
    ASSERT_EQ(events.size(), 5u);  // the name, the properties, the list, two refreshed lists
    for (size_t i = 3; i < 5; ++i) {
        EXPECT_EQ(events[i].code, EventAppListRefreshed);
        EXPECT_EQ(events[i].apps.size(), 5u);
        EXPECT_TRUE(events[i].apps[0].hasMarkerFolder);
    }
    // The second refreshed list comes at least 100 ms after the first.
    EXPECT_GE(events[4].when - events[3].when, std::chrono::milliseconds(100));
    // The cached notes icon is left as it was, while the missing chess icon is fetched again as
    // PNG at the same path.
    EXPECT_EQ(ReadFile(reused), "cached icon");
    EXPECT_TRUE(IsPng(refetched));
    EXPECT_EQ(events[3].apps[1].iconPath, refetched);
}

// Icons the device does not deliver (an answer without PNG data) and bundle ids that are no
// file name leave no file and an empty iconPath.
TEST_F(WorkerInventoryTest, IconsThatCannotBeFetchedStayEmpty) {
    // This connects directly, without a worker, and calls FetchAppIcons itself on a hand-made
    // list.
    DeviceConnection connection(kPhone);
    ASSERT_TRUE(connection.OpenDevice());
    ASSERT_TRUE(connection.OpenInstaller());
    TemporaryFolder folder;
    InstalledAppList apps(3);
    apps[0].bundleId = "com.example.notes";
    apps[1].bundleId = "com.example.unknown";
    apps[2].bundleId = "..";
    // The stop flag is never set, so all three apps are attempted.
    const std::atomic<bool> stopRequested{false};
    FetchAppIcons(connection, folder.prefix(), apps, stopRequested);
    connection.CloseInstaller();

    EXPECT_EQ(apps[0].iconPath, folder.prefix() + "com.example.notes.png");
    EXPECT_TRUE(IsPng(apps[0].iconPath));
    EXPECT_EQ(apps[1].iconPath, "");
    EXPECT_FALSE(fs::exists(folder.prefix() + "com.example.unknown.png"));
    EXPECT_EQ(apps[2].iconPath, "");
    // Only the notes icon is written to the folder: nothing for the unknown app and nothing for
    // "..".
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.prefix()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace device_test
