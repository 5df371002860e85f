// Two and three iPhones: a repair only ever runs on the device its row was listed from; each
// phone keeps its rows and repairs while another is shown; the person switches phones with the
// device name's list; a phone plugged in does not take the window from a busy one; when the
// shown phone leaves, the one attached most recently of the others is shown with a word in the
// status bar, without the disconnect notice; a phone not shown leaves without a trace on
// screen but in the list.
#include <gtest/gtest.h>

#include <filesystem>

#include "AppWorld.h"
#include "app/QuilloHelperWnd.h"
#include "kit/Container.h"
#include "ui/CDeviceIpaItem.h"

namespace {

const std::string kSecondUdid = "00008101-000B0B0B0B0B0B0B";
const std::string kThirdUdid = "00008120-000C0C0C0C0C0C0C";
const std::string kNotes = "com.quillo.demo.notes";      // only on the first iPhone
const std::string kWeather = "com.quillo.demo.weather";  // on the first and the second
const std::string kChess = "com.quillo.demo.chess";      // on the first and the third
const std::string kNewSigning = "NEWTEAM002.";
const std::u16string kFirstName = u"小明的 iPhone";
const std::u16string kSecondName = u"小红的 iPhone";
const std::u16string kThirdName = u"小刚的 iPhone";

// Waits until the lists of the device named `deviceName` are shown, checking all the while
// that the two pages are never visible together and that no notice of a disconnect shows.
void WaitForListsOf(const std::u16string& deviceName) {
    AppWorld& world = AppWorld::Get();
    kit::Automation& ui = world.Ui();
    bool bothShown = false;
    bool noticeShown = false;
    bool noDevice = false;
    ASSERT_TRUE(world.WaitFor([&] {
        bothShown |= ui.IsShown(u"main_device_page") && ui.IsShown(u"no_device_page");
        noticeShown |= ui.IsShown(u"okbtn");
        noDevice |= ui.Text(u"DeviceName") == u"设备未连接";
        return ui.IsShown(u"main_device_page") && ui.Text(u"DeviceName") == deviceName;
    }));
    EXPECT_FALSE(bothShown) << "the device page and the lists were shown together";
    EXPECT_FALSE(noticeShown) << "a notice was shown";
    EXPECT_FALSE(noDevice) << "the window said no device was connected";
}

int32_t WaitUntilSettled(const std::string& bundleId) {
    AppWorld& world = AppWorld::Get();
    CDeviceIpaItem* row = world.Row(bundleId);
    world.WaitFor(
        [&] { return row->GetState() != STEP_DOWNLOADING && row->GetState() != STEP_REPAIRING; },
        180000);
    return row->GetState();
}

// The entry of the device list that names the phone; null when there is none.
kit::Control* PickerEntry(const std::u16string& deviceName) {
    auto* list = AppWorld::Get().Ui().FindAs<kit::Container>(u"DevicePickerList");
    for (int i = 0; list != nullptr && i < list->GetCount(); ++i) {
        if (list->GetItemAt(i)->GetText().ends_with(deviceName)) {
            return list->GetItemAt(i);
        }
    }
    return nullptr;
}

// The entries of the device list, in order, the shown phone's marked.
std::vector<std::u16string> PickerEntries() {
    std::vector<std::u16string> entries;
    auto* list = AppWorld::Get().Ui().FindAs<kit::Container>(u"DevicePickerList");
    for (int i = 0; list != nullptr && i < list->GetCount(); ++i) {
        entries.push_back(list->GetItemAt(i)->GetText());
    }
    return entries;
}

// Opens the list under the device name and chooses the phone, as a person does.
void ChoosePhone(const std::u16string& deviceName) {
    kit::Automation& ui = AppWorld::Get().Ui();
    ASSERT_TRUE(ui.IsShown(u"DevicePickerBtn"));
    ASSERT_TRUE(ui.Click(u"DevicePickerBtn"));
    ASSERT_TRUE(ui.IsShown(u"DevicePickerList"));
    kit::Control* entry = PickerEntry(deviceName);
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(ui.Click(entry));
    EXPECT_FALSE(ui.IsShown(u"DevicePickerList"));
    WaitForListsOf(deviceName);
}

bool TipSays(const std::u16string& words) {
    return AppWorld::Get().Ui().Text(u"DeviceTipInfo").find(words) != std::u16string::npos;
}

TEST(Devices, EachPhoneKeepsItsRepairsWhileTheOtherIsShown) {
    AppWorld& world = AppWorld::Start(true, {}, {}, {"second-iphone.plist", "third-iphone.plist"});
    kit::Automation& ui = world.Ui();
    ASSERT_TRUE(world.WaitForLists());
    EXPECT_FALSE(ui.IsShown(u"DevicePickerBtn"));  // one phone: nothing to choose
    auto notesBefore = world.AppData(kNotes);
    auto weatherBefore = world.AppData(kWeather);
    auto secondWeatherBefore = world.AppData(kWeather, kSecondUdid);
    const std::string firstDeviceFolder = world.CacheFolder() + world.Udid() + "/";
    const std::string secondDeviceFolder = world.CacheFolder() + kSecondUdid + "/";

    // The second iPhone is plugged in while the first one's weather app is on its device
    // steps and its notes app downloads slowly: the first iPhone stays shown, and the status
    // bar says that another phone is there.
    ASSERT_TRUE(world.ClickAction(kWeather));
    ASSERT_TRUE(world.WaitFor([&] { return world.Row(kWeather)->GetState() == STEP_REPAIRING; }));
    ASSERT_TRUE(
        world.Store().AddFault(R"({"kind":"bandwidth","app":1001,"bytesPerSecond":65536})"));
    ASSERT_TRUE(world.ClickAction(kNotes));
    ASSERT_TRUE(
        world.WaitFor([&] { return world.Row(kNotes)->Record()->downloadsize.Load() > 0; }));
    ASSERT_TRUE(world.Device().attach(kSecondUdid));
    ASSERT_TRUE(world.WaitFor([&] { return TipSays(u"又有一台设备已连接"); }));
    EXPECT_EQ(ui.Text(u"DeviceName"), kFirstName);
    EXPECT_TRUE(ui.IsShown(u"DevicePickerBtn"));
    ASSERT_NE(world.Row(kNotes), nullptr);
    EXPECT_EQ(world.Row(kWeather)->Record()->udid, world.Udid());

    // The person switches to the second iPhone: its own rows show.
    ASSERT_TRUE(world.WaitFor([&] { return PickerEntry(kSecondName) != nullptr; }));
    ChoosePhone(kSecondName);
    ASSERT_NE(world.Row(kWeather), nullptr);
    EXPECT_EQ(world.Row(kWeather)->Record()->udid, kSecondUdid);
    EXPECT_EQ(world.Row(kWeather)->GetState(), STEP_IDLE);
    EXPECT_EQ(world.Row(kNotes), nullptr);
    EXPECT_TRUE(PickerEntry(u"✓ " + kSecondName) != nullptr);

    // The first iPhone's repair runs to its end unseen; the status bar says so.
    ASSERT_TRUE(world.WaitFor([&] { return TipSays(u"修复成功"); }, 180000));
    EXPECT_TRUE(TipSays(kFirstName));
    EXPECT_TRUE(world.SigningOnDevice(kWeather).starts_with(kNewSigning));
    EXPECT_EQ(world.AppData(kWeather), weatherBefore);
    EXPECT_TRUE(world.SigningOnDevice(kWeather, kSecondUdid).starts_with("OLDTEAM001."));
    EXPECT_EQ(world.AppData(kWeather, kSecondUdid), secondWeatherBefore);
    world.Store().ClearFaults();

    // Back on the first iPhone, the outcome waits in its row and the download has gone on.
    ChoosePhone(kFirstName);
    ASSERT_NE(world.Row(kWeather), nullptr);
    EXPECT_EQ(world.Row(kWeather)->Record()->udid, world.Udid());
    EXPECT_EQ(world.Row(kWeather)->GetState(), STEP_REPAIRED);
    ASSERT_NE(world.Row(kNotes), nullptr);
    EXPECT_NE(world.Row(kNotes)->GetState(), STEP_IDLE);
    ASSERT_EQ(WaitUntilSettled(kNotes), STEP_REPAIRED);
    EXPECT_EQ(world.AppData(kNotes), notesBefore);
    EXPECT_TRUE(world.SigningOnDevice(kNotes).starts_with(kNewSigning));
    EXPECT_EQ(world.SigningOnDevice(kNotes, kSecondUdid), "");
    EXPECT_FALSE(std::filesystem::exists(firstDeviceFolder + kNotes));
    EXPECT_FALSE(std::filesystem::exists(secondDeviceFolder + kNotes));
}

TEST(Devices, UnpluggingAPhoneShowsTheOtherOneWithoutTheNotice) {
    AppWorld& world = AppWorld::Get();
    kit::Automation& ui = world.Ui();

    // A phone not shown leaves: nothing changes on screen but the device name's list.
    ASSERT_EQ(ui.Text(u"DeviceName"), kFirstName);
    ASSERT_TRUE(world.Device().detach(kSecondUdid));
    ASSERT_TRUE(world.WaitFor([&] { return !ui.IsShown(u"DevicePickerBtn"); }));
    EXPECT_EQ(ui.Text(u"DeviceName"), kFirstName);
    EXPECT_TRUE(ui.IsShown(u"main_device_page"));
    EXPECT_EQ(world.Row(kWeather)->GetState(), STEP_REPAIRED);

    // Plugged in while the first iPhone is idle, the second one is shown (the newest phone).
    ASSERT_TRUE(world.Device().attach(kSecondUdid));
    WaitForListsOf(kSecondName);

    // It leaves while its weather app downloads: the first iPhone is shown at once, with a
    // word on the phone that left; the download stops with its row and the first iPhone's
    // copy of the app is not touched.
    const std::string firstSigning = world.SigningOnDevice(kWeather);
    auto before = world.AppData(kWeather, kSecondUdid);
    ASSERT_TRUE(
        world.Store().AddFault(R"({"kind":"bandwidth","app":1004,"bytesPerSecond":65536})"));
    ASSERT_TRUE(world.ClickAction(kWeather));
    ASSERT_TRUE(
        world.WaitFor([&] { return world.Row(kWeather)->Record()->downloadsize.Load() > 0; }));
    ASSERT_TRUE(world.Device().detach(kSecondUdid));
    WaitForListsOf(kFirstName);
    EXPECT_TRUE(TipSays(u"「小红的 iPhone」已断开连接，现在显示「小明的 iPhone」"));
    EXPECT_FALSE(ui.IsShown(u"DevicePickerBtn"));
    world.Store().ClearFaults();
    EXPECT_EQ(world.Row(kWeather)->GetState(), STEP_REPAIRED);
    EXPECT_EQ(world.SigningOnDevice(kWeather), firstSigning);

    // Plugged in again, it is listed again and its repair finishes there.
    ASSERT_TRUE(world.Device().attach(kSecondUdid));
    WaitForListsOf(kSecondName);
    ASSERT_TRUE(world.ClickAction(kWeather));
    ASSERT_EQ(WaitUntilSettled(kWeather), STEP_REPAIRED);
    EXPECT_EQ(world.AppData(kWeather, kSecondUdid), before);
    EXPECT_TRUE(world.SigningOnDevice(kWeather, kSecondUdid).starts_with(kNewSigning));
}

TEST(Devices, ThreePhonesKeepTheirRowsAndTheNewestOtherOneFollowsTheShownOne) {
    AppWorld& world = AppWorld::Get();
    kit::Automation& ui = world.Ui();
    ASSERT_EQ(ui.Text(u"DeviceName"), kSecondName);  // shown and idle since the test before
    auto thirdChessBefore = world.AppData(kChess, kThirdUdid);
    const std::string firstChessSigning = world.SigningOnDevice(kChess);

    // The newest phone is shown; the list names all three in the order they came.
    ASSERT_TRUE(world.Device().attach(kThirdUdid));
    WaitForListsOf(kThirdName);
    EXPECT_EQ(PickerEntries(),
              (std::vector<std::u16string>{kFirstName, kSecondName, u"✓ " + kThirdName}));
    ASSERT_NE(world.Row(kChess), nullptr);
    EXPECT_EQ(world.Row(kChess)->Record()->udid, kThirdUdid);
    EXPECT_EQ(world.Row(kWeather), nullptr);

    // Its chess app downloads slowly while the person looks at the two others: each shows its
    // rows as it left them, the first phone's own chess row untouched.
    ASSERT_TRUE(
        world.Store().AddFault(R"({"kind":"bandwidth","app":1002,"bytesPerSecond":131072})"));
    ASSERT_TRUE(world.ClickAction(kChess));
    ASSERT_TRUE(
        world.WaitFor([&] { return world.Row(kChess)->Record()->downloadsize.Load() > 0; }));
    ChoosePhone(kFirstName);
    ASSERT_NE(world.Row(kChess), nullptr);
    EXPECT_EQ(world.Row(kChess)->Record()->udid, world.Udid());
    EXPECT_EQ(world.Row(kChess)->GetState(), STEP_IDLE);
    EXPECT_EQ(world.Row(kNotes)->GetState(), STEP_REPAIRED);
    EXPECT_EQ(world.Row(kWeather)->GetState(), STEP_REPAIRED);
    ChoosePhone(kSecondName);
    EXPECT_EQ(world.Row(kChess), nullptr);
    ASSERT_NE(world.Row(kWeather), nullptr);
    EXPECT_EQ(world.Row(kWeather)->Record()->udid, kSecondUdid);
    EXPECT_EQ(world.Row(kWeather)->GetState(), STEP_REPAIRED);
    world.Store().ClearFaults();

    // The third phone's repair ends unseen; back there, its row shows it.
    ASSERT_TRUE(world.WaitFor([&] { return TipSays(u"「小刚的 iPhone」上的「中国象棋」修复成功"); },
                              180000));
    EXPECT_TRUE(world.SigningOnDevice(kChess, kThirdUdid).starts_with(kNewSigning));
    EXPECT_EQ(world.AppData(kChess, kThirdUdid), thirdChessBefore);
    EXPECT_EQ(world.SigningOnDevice(kChess), firstChessSigning);
    ChoosePhone(kThirdName);
    ASSERT_NE(world.Row(kChess), nullptr);
    EXPECT_EQ(world.Row(kChess)->GetState(), STEP_REPAIRED);

    // The shown phone leaves: of the two others, the one attached last is shown, with a word.
    ASSERT_TRUE(world.Device().detach(kThirdUdid));
    WaitForListsOf(kSecondName);
    EXPECT_TRUE(TipSays(u"「小刚的 iPhone」已断开连接，现在显示「小红的 iPhone」"));
    EXPECT_EQ(PickerEntries(), (std::vector<std::u16string>{kFirstName, u"✓ " + kSecondName}));
    ASSERT_NE(world.Row(kWeather), nullptr);
    EXPECT_EQ(world.Row(kWeather)->GetState(), STEP_REPAIRED);

    // A phone not shown leaves: only the list changes (with one phone left, the name no
    // longer opens it).
    const std::u16string tip = ui.Text(u"DeviceTipInfo");
    bool screenChanged = false;
    ASSERT_TRUE(world.Device().detach(world.Udid()));
    ASSERT_TRUE(world.WaitFor([&] {
        screenChanged |= ui.Text(u"DeviceName") != kSecondName ||
                         ui.Text(u"DeviceTipInfo") != tip || !ui.IsShown(u"main_device_page") ||
                         ui.IsShown(u"no_device_page") || ui.IsShown(u"okbtn");
        return !ui.IsShown(u"DevicePickerBtn");
    }));
    EXPECT_FALSE(screenChanged);
    EXPECT_EQ(PickerEntries(), (std::vector<std::u16string>{u"✓ " + kSecondName}));
    ASSERT_NE(world.Row(kWeather), nullptr);
    EXPECT_EQ(world.Row(kWeather)->GetState(), STEP_REPAIRED);
}

}  // namespace
