// Repairs that do not go straight through: the device detached during a download and during
// the device steps, a failed download (one failure at the statistics server each time) and a
// failed install, each retried.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "AppWorld.h"
#include "app/QuilloHelperWnd.h"
#include "kit/Button.h"
#include "kit/CheckBox.h"
#include "kit/Desktop.h"
#include "ui/CDeviceIpaItem.h"

namespace {

int32_t WaitUntilSettled(const std::string& bundleId) {
    AppWorld& world = AppWorld::Get();
    CDeviceIpaItem* row = world.Row(bundleId);
    world.WaitFor([&] { return !IsBusyStep(row->GetState()); }, 180000);
    return row->GetState();
}

// Detaches the device, confirms the notice and waits until the lists are gone.
void DetachAndConfirm(const std::string& screenshot = {}) {
    AppWorld& world = AppWorld::Get();
    world.AnswerNextDialog(u"okbtn", screenshot);
    ASSERT_TRUE(world.Device().detach(world.Udid()));
    ASSERT_TRUE(world.WaitFor([&] { return world.Ui().IsShown(u"no_device_page"); }));
    EXPECT_FALSE(world.Ui().IsShown(u"main_device_page"));
    EXPECT_EQ(world.Ui().Text(u"DeviceName"), u"设备未连接");
    EXPECT_EQ(world.Ui().Text(u"device_connect_tip"), u"请使用数据线连接您的设备");
    EXPECT_EQ(world.Row("com.quillo.demo.notes"), nullptr);
}

void AttachAndWaitForLists() {
    AppWorld& world = AppWorld::Get();
    ASSERT_TRUE(world.Device().attach(world.Udid()));
    ASSERT_TRUE(world.WaitForLists());
}

// Files of unfinished downloads of a catalogue app in the device's folder.
int PartFilesOf(const std::string& bundleId) {
    AppWorld& world = AppWorld::Get();
    int count = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(world.CacheFolder() + world.Udid())) {
        std::string name = entry.path().filename().string();
        count += name.find(bundleId) != std::string::npos && !name.ends_with(".ipa") ? 1 : 0;
    }
    return count;
}

TEST(Interruptions, DetachDuringADownloadKeepsItsPartsForLater) {
    AppWorld& world =
        AppWorld::Start(true, AppWorld::SampleStoreRevoking({"com.quillo.demo.music"}));
    ASSERT_TRUE(world.WaitForLists());
    const std::string app = "com.quillo.demo.notes";
    auto before = world.AppData(app);
    ASSERT_TRUE(
        world.Store().AddFault(R"({"kind":"bandwidth","app":1001,"bytesPerSecond":65536})"));
    ASSERT_TRUE(world.ClickAction(app));
    CDeviceIpaItem* row = world.Row(app);
    ASSERT_TRUE(world.WaitFor([&] { return row->Record()->downloadsize.Load() > 131072; }));

    DetachAndConfirm("dialog-disconnected");
    world.Screenshot("main-after-detach");
    EXPECT_GT(PartFilesOf(app), 0);
    // Once for the start without a device, once for this detach.
    ASSERT_TRUE(world.WaitForEvent("&a=MMRepair_noconnection", 2));

    world.Store().Reset();
    AttachAndWaitForLists();
    ASSERT_TRUE(world.ClickAction(app));
    ASSERT_EQ(WaitUntilSettled(app), STEP_REPAIRED);
    bool resumed = false;
    for (const auto& request : world.Store().Requests("/pkg/1001/")) {
        resumed |= !request.range.empty() && !request.range.starts_with("bytes=0-");
    }
    EXPECT_TRUE(resumed) << "the download started over instead of using its part files";
    EXPECT_EQ(world.AppData(app), before);
}

// The device refused the package: the row says why, the package is deleted, and the retry
// downloads it again.
TEST(Interruptions, RefusedInstallIsRetriedWithANewDownload) {
    AppWorld& world = AppWorld::Get();
    const std::string app = "com.quillo.demo.chess";
    auto before = world.AppData(app);
    ASSERT_TRUE(world.Device().fault(world.Udid(), "install-error"));
    ASSERT_TRUE(world.ClickAction(app));
    ASSERT_EQ(WaitUntilSettled(app), STEP_REPAIR_FAILED);
    CDeviceIpaItem* row = world.Row(app);
    EXPECT_EQ(row->StatusText(), u"修复失败");
    // In plain words under the name; the device's own words only in the tooltip. The app is
    // gone from the phone and the row says where its data is.
    EXPECT_EQ(
        row->DetailText(),
        u"手机拒绝安装（签名校验失败）。应用已从手机移除，数据保存在电脑上，点击重试完成修复");
    EXPECT_NE(row->StatusToolTip().find(u"ApplicationVerificationFailed"), std::u16string::npos);
    EXPECT_EQ(row->FindControl(u"AppItemSize")->GetText(), u"不在手机上");
    EXPECT_EQ(row->ActionButton()->GetName(), u"AppItemRetryBtn");
    world.Screenshot("row-repair-failed");
    ASSERT_TRUE(world.WaitForEvent("&a=RepairFailed,bid:" + app));

    int downloads = world.CountEvent("&a=DownloadStart");
    ASSERT_TRUE(world.ClickAction(app));
    ASSERT_EQ(WaitUntilSettled(app), STEP_REPAIRED);
    EXPECT_EQ(row->StatusToolTip(), u"");
    EXPECT_EQ(world.AppData(app), before);
    EXPECT_NE(row->FindControl(u"AppItemSize")->GetText(), u"不在手机上");
    EXPECT_TRUE(world.WaitForEvent("&a=RepairSuccess"));
    EXPECT_TRUE(world.WaitForEvent("&a=DownloadStart", downloads + 1));
}

TEST(Interruptions, UnplugAfterTheUninstallListsTheRepairUntilItIsFinished) {
    AppWorld& world = AppWorld::Get();
    const std::string app = "com.quillo.demo.reader";
    auto before = world.AppData(app);
    ASSERT_FALSE(before.empty());
    // The uninstall does its work but never reports it: the cable is pulled meanwhile.
    ASSERT_TRUE(world.Device().fault(world.Udid(), "status-stops"));
    ASSERT_TRUE(world.ClickAction(app));
    ASSERT_TRUE(world.WaitFor([&] { return world.SigningOnDevice(app).empty(); }, 180000));

    // Meanwhile another repair waits for its turn: cancelled from its row, it never reaches
    // the device and the row can be started again.
    const std::string queued = "com.quillo.demo.weather";
    const std::string signing = world.SigningOnDevice(queued);
    ASSERT_TRUE(world.ClickAction(queued));
    CDeviceIpaItem* waiting = world.Row(queued);
    ASSERT_TRUE(world.WaitFor([&] { return waiting->StatusText() == u"等待中"; }, 180000));
    ASSERT_TRUE(waiting->CancelButton()->IsVisible());
    EXPECT_FALSE(world.Row(app)->CancelButton()->IsVisible());  // begun: not to be cancelled
    world.Screenshot("row-waiting-cancel");
    ASSERT_TRUE(world.Ui().Click(waiting->CancelButton()));
    EXPECT_EQ(waiting->GetState(), STEP_IDLE);
    EXPECT_EQ(waiting->ActionButton()->GetName(), u"AppItemRepairBtn");
    EXPECT_TRUE(waiting->CheckBox()->IsEnabled());
    EXPECT_FALSE(waiting->CancelButton()->IsVisible());
    EXPECT_EQ(world.SigningOnDevice(queued), signing);

    // The notice names the repair the cable cut (not the cancelled one) and how to finish it.
    std::u16string notice;
    kit::Desktop::Current().When([&] { return world.Ui().IsShown(u"disconnect_repair_tip"); },
                                 [&] { notice = world.Ui().Text(u"disconnect_repair_tip"); });
    DetachAndConfirm("dialog-disconnected-repair");
    EXPECT_EQ(notice, u"「书香阅读」修复中断，数据不会丢失，重新连接后点「重试」即可完成。");

    // Plugged in again, the app is in no device list, yet its row is back as a failed repair
    // that says why.
    AttachAndWaitForLists();
    CDeviceIpaItem* row = world.Row(app);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(world.SigningOnDevice(app).empty());
    EXPECT_EQ(row->GetState(), STEP_REPAIR_FAILED);
    EXPECT_EQ(row->DetailText(),
              u"上次修复未完成。应用已从手机移除，数据保存在电脑上，点击重试完成修复");
    EXPECT_EQ(row->ActionButton()->GetName(), u"AppItemRetryBtn");
    world.Screenshot("row-unfinished-repair");

    // A refresh keeps it; the retry installs the app and puts the data back.
    ASSERT_TRUE(world.Ui().Click(u"refresh_btn"));
    ASSERT_TRUE(world.WaitFor([&] { return world.Row(app) != nullptr; }));
    row = world.Row(app);
    EXPECT_EQ(row->GetState(), STEP_REPAIR_FAILED);
    ASSERT_TRUE(world.ClickAction(app));
    ASSERT_EQ(WaitUntilSettled(app), STEP_REPAIRED);
    EXPECT_EQ(world.AppData(app), before);
    EXPECT_TRUE(world.SigningOnDevice(app).starts_with("NEWTEAM002."));
}

// The package host answers 404: the engine keeps trying for a while, then gives up. Each
// download that failed is one failure at the statistics server, a retry that fails again
// included.
TEST(Interruptions, FailedDownloadIsRetriedWithANewTask) {
    AppWorld& world = AppWorld::Get();
    const std::string app = "com.quillo.demo.music";
    const std::string failure = "&a=Downloadfailure,bid:" + app;
    ASSERT_TRUE(
        world.Store().AddFault(R"({"kind":"status","app":1005,"path":"/pkg/","status":404})"));
    int downloads = world.CountEvent("&a=DownloadStart");
    int failures = world.CountEvent(failure);
    ASSERT_TRUE(world.ClickAction(app));
    ASSERT_EQ(WaitUntilSettled(app), STEP_DOWNLOAD_FAILED);
    CDeviceIpaItem* row = world.Row(app);
    EXPECT_EQ(row->StatusText(), u"应用下载失败");
    EXPECT_EQ(row->ActionButton()->GetName(), u"AppItemRetryBtn");
    world.Screenshot("row-download-failed");

    ASSERT_TRUE(world.ClickAction(app));
    ASSERT_EQ(WaitUntilSettled(app), STEP_DOWNLOAD_FAILED);

    world.Store().ClearFaults();
    ASSERT_TRUE(world.ClickAction(app));
    ASSERT_EQ(WaitUntilSettled(app), STEP_REPAIRED);
    EXPECT_TRUE(world.WaitForEvent("&a=DownloadStart", downloads + 3));
    // Counted once the repair is over, so that a late second report of a failure would show.
    ASSERT_TRUE(world.WaitForEventsSent());
    EXPECT_EQ(world.CountEvent(failure), failures + 2);
}

TEST(Interruptions, DetachDuringTheDeviceStepsThenRepairAgain) {
    AppWorld& world = AppWorld::Get();
    const std::string app = "com.quillo.demo.weather";
    auto before = world.AppData(app);
    ASSERT_TRUE(world.ClickAction(app));
    CDeviceIpaItem* row = world.Row(app);
    ASSERT_TRUE(world.WaitFor([&] { return row->GetState() == STEP_REPAIRING; }));
    DetachAndConfirm();

    AttachAndWaitForLists();
    ASSERT_NE(world.Row(app), nullptr) << "the app is no longer listed";
    ASSERT_TRUE(world.ClickAction(app));
    ASSERT_EQ(WaitUntilSettled(app), STEP_REPAIRED);
    EXPECT_EQ(world.AppData(app), before);
}

}  // namespace
