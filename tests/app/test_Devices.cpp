// Two iPhones: the window shows the one plugged in last, a repair only ever runs on the device
// its row was listed from, and when the shown device leaves the other one is shown.
#include <gtest/gtest.h>

#include <filesystem>

#include "AppWorld.h"
#include "app/QuilloHelperWnd.h"
#include "ui/CDeviceIpaItem.h"

namespace {

const std::string kSecondUdid = "00008101-000B0B0B0B0B0B0B";
const std::string kNotes = "com.quillo.demo.notes";      // only on the first iPhone
const std::string kWeather = "com.quillo.demo.weather";  // on both
const std::string kNewSigning = "NEWTEAM002.";

// Waits until the lists of the device named `deviceName` are shown, checking all the while
// that the two pages are never visible together.
void WaitForListsOf(const std::u16string& deviceName) {
    AppWorld& world = AppWorld::Get();
    kit::Automation& ui = world.Ui();
    bool bothShown = false;
    ASSERT_TRUE(world.WaitFor([&] {
        bothShown |= ui.IsShown(u"main_device_page") && ui.IsShown(u"no_device_page");
        return ui.IsShown(u"main_device_page") && ui.Text(u"DeviceName") == deviceName;
    }));
    EXPECT_FALSE(bothShown) << "the device page and the lists were shown together";
}

int32_t WaitUntilSettled(const std::string& bundleId) {
    AppWorld& world = AppWorld::Get();
    CDeviceIpaItem* row = world.Row(bundleId);
    world.WaitFor(
        [&] { return row->GetState() != STEP_DOWNLOADING && row->GetState() != STEP_REPAIRING; },
        180000);
    return row->GetState();
}

TEST(Devices, RepairsStayOnTheDeviceTheirRowCameFrom) {
    AppWorld& world = AppWorld::Start(true, {}, {}, {"second-iphone.plist"});
    ASSERT_TRUE(world.WaitForLists());
    auto notesBefore = world.AppData(kNotes);
    auto weatherBefore = world.AppData(kWeather);
    auto secondWeatherBefore = world.AppData(kWeather, kSecondUdid);
    const std::string firstDeviceFolder = world.CacheFolder() + world.Udid() + "/";
    const std::string secondDeviceFolder = world.CacheFolder() + kSecondUdid + "/";

    // The second iPhone is plugged in while the first one's weather app is on its device
    // steps and its notes app downloads.
    ASSERT_TRUE(world.ClickAction(kWeather));
    ASSERT_TRUE(world.WaitFor([&] { return world.Row(kWeather)->GetState() == STEP_REPAIRING; }));
    ASSERT_TRUE(
        world.Store().AddFault(R"({"kind":"bandwidth","app":1001,"bytesPerSecond":65536})"));
    ASSERT_TRUE(world.ClickAction(kNotes));
    ASSERT_TRUE(
        world.WaitFor([&] { return world.Row(kNotes)->Record()->downloadsize.Load() > 0; }));
    ASSERT_TRUE(world.Device().attach(kSecondUdid));

    // The lists now show the second iPhone's apps only.
    WaitForListsOf(u"小红的 iPhone");
    ASSERT_NE(world.Row(kWeather), nullptr);
    EXPECT_EQ(world.Row(kWeather)->Record()->udid, kSecondUdid);
    EXPECT_EQ(world.Row(kNotes), nullptr);
    world.Store().ClearFaults();

    // The repair that had reached the first iPhone runs to its end there.
    ASSERT_TRUE(world.WaitFor(
        [&] { return world.SigningOnDevice(kWeather).starts_with(kNewSigning); }, 180000));
    ASSERT_TRUE(world.WaitFor([&] { return world.AppData(kWeather) == weatherBefore; }));
    EXPECT_TRUE(world.SigningOnDevice(kWeather, kSecondUdid).starts_with("OLDTEAM001."));
    EXPECT_EQ(world.AppData(kWeather, kSecondUdid), secondWeatherBefore);

    // Unplugged, the second iPhone gives way to the first one, which is still attached.
    world.AnswerNextDialog(u"okbtn");
    ASSERT_TRUE(world.Device().detach(kSecondUdid));
    WaitForListsOf(u"小明的 iPhone");
    ASSERT_NE(world.Row(kNotes), nullptr);
    EXPECT_EQ(world.Row(kNotes)->Record()->udid, world.Udid());

    // The notes app is repaired on the first iPhone, with its own backup folder, and never
    // reaches the second one.
    ASSERT_TRUE(world.ClickAction(kNotes));
    ASSERT_EQ(WaitUntilSettled(kNotes), STEP_REPAIRED);
    EXPECT_EQ(world.AppData(kNotes), notesBefore);
    EXPECT_TRUE(world.SigningOnDevice(kNotes).starts_with(kNewSigning));
    EXPECT_EQ(world.SigningOnDevice(kNotes, kSecondUdid), "");
    EXPECT_FALSE(std::filesystem::exists(firstDeviceFolder + kNotes));
    EXPECT_FALSE(std::filesystem::exists(secondDeviceFolder + kNotes));
}

TEST(Devices, ARepairWhoseDeviceLeavesNeverRunsElsewhere) {
    AppWorld& world = AppWorld::Get();
    ASSERT_TRUE(world.Device().attach(kSecondUdid));
    WaitForListsOf(u"小红的 iPhone");
    auto before = world.AppData(kWeather, kSecondUdid);

    // The second iPhone leaves while its weather app downloads: the download stops with the
    // lists, and the first iPhone's copy of the app is not touched.
    const std::string firstSigning = world.SigningOnDevice(kWeather);
    ASSERT_TRUE(
        world.Store().AddFault(R"({"kind":"bandwidth","app":1004,"bytesPerSecond":65536})"));
    ASSERT_TRUE(world.ClickAction(kWeather));
    ASSERT_TRUE(
        world.WaitFor([&] { return world.Row(kWeather)->Record()->downloadsize.Load() > 0; }));
    world.AnswerNextDialog(u"okbtn");
    ASSERT_TRUE(world.Device().detach(kSecondUdid));
    WaitForListsOf(u"小明的 iPhone");
    world.Store().ClearFaults();
    ASSERT_NE(world.Row(kWeather), nullptr);
    EXPECT_EQ(world.Row(kWeather)->GetState(), STEP_IDLE);
    EXPECT_EQ(world.SigningOnDevice(kWeather), firstSigning);

    // Plugged in again, it is listed again and its repair finishes there.
    ASSERT_TRUE(world.Device().attach(kSecondUdid));
    WaitForListsOf(u"小红的 iPhone");
    ASSERT_TRUE(world.ClickAction(kWeather));
    ASSERT_EQ(WaitUntilSettled(kWeather), STEP_REPAIRED);
    EXPECT_EQ(world.AppData(kWeather, kSecondUdid), before);
    EXPECT_TRUE(world.SigningOnDevice(kWeather, kSecondUdid).starts_with(kNewSigning));
}

}  // namespace
