// What the page says while a device's lists cannot show yet: a phone waiting for the person
// to trust this computer, the store's server out of reach (on the first reading and after
// 刷新), the phone locked, and what the headless job does when the server cannot be reached.
// The phone has never paired with this computer, and its one app is larger than 4 GiB.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "AppWorld.h"
#include "TestFiles.h"
#include "app/DevicePage.h"
#include "app/QuilloHelperWnd.h"
#include "quillo/devicesim/SimulatorProcess.h"
#include "ui/CDeviceIpaItem.h"

namespace {

constexpr char kServerDown[] = R"({"kind": "status", "status": 503, "path": "/web/"})";

bool PageSays(DeviceState state) {
    kit::Automation& ui = AppWorld::Get().Ui();
    return ui.IsShown(u"no_device_page") && !ui.IsShown(u"main_device_page") &&
           ui.Text(u"device_connect_tip") == DevicePage::TipOf(state) &&
           ui.Text(u"device_connect_hint") == DevicePage::HintOf(state);
}

TEST(DeviceStates, UntrustedPhoneAsksForTrustUntilItIsGiven) {
    AppWorld& world =
        AppWorld::Start(false, {}, QUILLO_SOURCE_DIR "/tests/fixtures/app/untrusted-iphone.plist");
    kit::Automation& ui = world.Ui();
    ASSERT_TRUE(world.Device().attach(world.Udid()));
    ASSERT_TRUE(world.WaitFor([] { return PageSays(DeviceState::Untrusted); }));
    EXPECT_TRUE(world.WaitFor([&] { return ui.Text(u"DeviceName") == u"小红的 iPhone"; }));
    world.Screenshot("main-device-untrusted");
    world.ExpectLooksAsReviewed("page-untrusted", u"no_device_page");
    // "Don't Trust": the phone keeps refusing until it is plugged in again and asks anew.
    ASSERT_TRUE(world.Device().deny(world.Udid()));
    world.AnswerNextDialog(u"okbtn");
    ASSERT_TRUE(world.Device().detach(world.Udid()));
    ASSERT_TRUE(world.WaitFor([] { return PageSays(DeviceState::NoDevice); }));
    ASSERT_TRUE(world.Device().attach(world.Udid()));
    ASSERT_TRUE(world.WaitFor([] { return PageSays(DeviceState::Untrusted); }));
    ASSERT_TRUE(world.Device().trust(world.Udid()));
    ASSERT_TRUE(world.WaitForLists());
    EXPECT_EQ(ui.Text(u"DeviceName"), u"小红的 iPhone");
    CDeviceIpaItem* notes = world.Row("com.quillo.demo.notes");
    ASSERT_NE(notes, nullptr);
    ASSERT_NE(notes->FindControl(u"AppItemSize"), nullptr);
    EXPECT_EQ(notes->FindControl(u"AppItemSize")->GetText(), u"5.00 GB");
}

TEST(DeviceStates, ServerOutOfReachIsToldAndRefreshTriesAgain) {
    AppWorld& world = AppWorld::Get();
    kit::Automation& ui = world.Ui();
    world.AnswerNextDialog(u"okbtn");
    ASSERT_TRUE(world.Device().detach(world.Udid()));
    ASSERT_TRUE(world.WaitFor([] { return PageSays(DeviceState::NoDevice); }));
    struct Restore {
        ~Restore() { AppWorld::Get().Store().ClearFaults(); }
    } restore;  // the server comes back for the next test whatever happens here
    ASSERT_TRUE(world.Store().AddFault(kServerDown));
    ASSERT_TRUE(world.Device().attach(world.Udid()));
    ASSERT_TRUE(world.WaitFor([] { return PageSays(DeviceState::ServerUnreachable); }));
    EXPECT_TRUE(ui.IsEnabled(u"refresh_btn"));
    // Its own badge, and no link to the guide for a phone the computer does not see.
    EXPECT_EQ(ui.Find(u"device_connect_flag")->GetBkImage(), u"device_error.png");
    EXPECT_FALSE(ui.IsShown(u"click_here_btn"));
    world.Screenshot("main-server-unreachable");
    world.ExpectLooksAsReviewed("page-server-unreachable", u"no_device_page");

    // The server comes back: the page reads the apps again by itself.
    ASSERT_TRUE(world.Store().ClearFaults());
    ASSERT_TRUE(world.WaitForLists());
    EXPECT_NE(world.Row("com.quillo.demo.notes"), nullptr);

    // The server goes away again (once the store app, repaired without asking, lets a refresh
    // run): a refresh that fails says so instead of an empty list.
    ASSERT_TRUE(world.WaitFor([&] {
        return !world.Window().Lists().IsAnyRecommendedRowInState(
            [](int32_t state) { return state == STEP_DOWNLOADING || state == STEP_REPAIRING; });
    }));
    ASSERT_TRUE(world.Store().AddFault(kServerDown));
    ASSERT_TRUE(ui.Click(u"refresh_btn"));
    ASSERT_TRUE(world.WaitFor([] { return PageSays(DeviceState::ServerUnreachable); }));
    ASSERT_TRUE(world.Store().ClearFaults());
    // 刷新 tries again at once (unless an automatic read has just begun).
    ui.Click(u"refresh_btn");
    EXPECT_TRUE(world.WaitForLists());
}

TEST(DeviceStates, LockedPhoneAsksToBeUnlockedUntilItAnswers) {
    AppWorld& world = AppWorld::Get();
    world.AnswerNextDialog(u"okbtn");
    ASSERT_TRUE(world.Device().detach(world.Udid()));
    ASSERT_TRUE(world.WaitFor([] { return PageSays(DeviceState::NoDevice); }));

    ASSERT_TRUE(world.Device().lock(world.Udid()));
    ASSERT_TRUE(world.Device().attach(world.Udid()));
    ASSERT_TRUE(world.WaitFor([] { return PageSays(DeviceState::Locked); }));
    EXPECT_EQ(world.Ui().Find(u"device_connect_flag")->GetBkImage(), u"device_waiting.png");
    world.Screenshot("main-device-locked");
    world.ExpectLooksAsReviewed("page-locked", u"no_device_page");
    ASSERT_TRUE(world.Device().unlock(world.Udid()));
    ASSERT_TRUE(world.WaitForLists());
    EXPECT_FALSE(world.Ui().Text(u"DeviceName").empty());
    EXPECT_NE(world.Ui().Text(u"DeviceName"), u"设备未连接");
}

// The headless job, with the server out of reach, says why and ends with a failure status
// long before its time-out.
TEST(DeviceStates, HeadlessJobEndsWithTheReasonWhenTheServerIsOutOfReach) {
    AppWorld& world = AppWorld::Get();
    ASSERT_TRUE(world.Store().AddFault(kServerDown));
    const std::string dataHome = world.CacheFolder() + "headless-home";
    std::filesystem::create_directories(dataHome);
    const std::string trace = dataHome + "/trace.txt";  // shown when the test fails
    const std::string command =
        "USBMUXD_SOCKET_ADDRESS='" + world.Device().socketAddress() + "' XDG_DATA_HOME='" +
        dataHome + "' " QUILLO_BIN_DIR "/quillo-helper --headless --timeout=240 --catalogue-url=" +
        world.Store().BaseUrl() + " --appinfo-url=" + world.Store().BaseUrl() +
        " --stats-url=" + world.Store().BaseUrl() + " 2>'" + trace + "'";
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        output += buffer;
    }
    int status = ::pclose(pipe);
    ASSERT_TRUE(world.Store().ClearFaults());
    output += "--- the program's trace ---\n" + test_files::ReadFile(trace);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_NE(WEXITSTATUS(status), 0) << output;
    EXPECT_NE(output.find("无法连接到服务器"), std::string::npos) << output;
    EXPECT_NE(output.find("could not be reached"), std::string::npos) << output;
}

}  // namespace
