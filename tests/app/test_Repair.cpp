// Repairs as the user starts them: one app from its row, a paused and resumed download, the
// one-key repair of ticked apps with its confirmation, and downloads whose app information
// fails once or for good.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "AppWorld.h"
#include "app/QuilloHelperWnd.h"
#include "common/CodePage.h"
#include "kit/Button.h"
#include "kit/CheckBox.h"
#include "kit/Desktop.h"
#include "ui/CDeviceIpaItem.h"

namespace {

bool Exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// The percentages a row shows from the moment its package is complete until it ends.
struct RepairTrace {
    std::vector<int32_t> percents;
    int32_t finalState = STEP_IDLE;
};

RepairTrace FollowRepair(const std::string& bundleId, const std::string& screenshot = {}) {
    AppWorld& world = AppWorld::Get();
    RepairTrace trace;
    CDeviceIpaItem* row = world.Row(bundleId);
    world.WaitFor(
        [&] {
            int32_t state = row->GetState();
            // A repair queued behind another one says so (pictured once, when it happens).
            static bool waitingShown = false;
            for (CDeviceIpaItem* other : world.Window().Lists().Rows(AppListKind::Recommend)) {
                if (!waitingShown && other->IsVisible() && other->StatusText() == u"等待中") {
                    waitingShown = true;
                    world.Screenshot("row-waiting");
                }
            }
            if (state == STEP_REPAIRING &&
                (trace.percents.empty() || trace.percents.back() != row->GetRepairPercent())) {
                trace.percents.push_back(row->GetRepairPercent());
                if (trace.percents.back() == 10 && !screenshot.empty()) {
                    world.Screenshot(screenshot);
                }
            }
            trace.finalState = state;
            return state == STEP_REPAIRED || state == STEP_REPAIR_FAILED ||
                   state == STEP_DOWNLOAD_FAILED;
        },
        180000);
    return trace;
}

std::string BackupFolderOf(const std::string& bundleId) {
    AppWorld& world = AppWorld::Get();
    return world.CacheFolder() + world.Udid() + "/" + bundleId + "/";
}

bool HasPackageOf(const std::string& bundleId) {
    AppWorld& world = AppWorld::Get();
    for (const auto& entry :
         std::filesystem::directory_iterator(world.CacheFolder() + world.Udid())) {
        std::string name = entry.path().filename().string();
        if (name.starts_with(bundleId + "_") && name.ends_with(".ipa")) {
            return true;
        }
    }
    return false;
}

std::string VersionOnDevice(const std::string& bundleId) {
    AppWorld& world = AppWorld::Get();
    std::string apps = world.Device().command("apps " + world.Udid()).value_or("");
    size_t at = apps.find(bundleId + " ");
    if (at == std::string::npos) {
        return "";
    }
    size_t start = at + bundleId.size() + 1;
    return apps.substr(start, apps.find(' ', start) - start);
}

// Apps the sample store does not revoke, revoked here for the tests of failing downloads.
const char kPassingFailureApp[] = "com.quillo.demo.music";  // catalogue id 1005
const char kFailingApp[] = "com.quillo.demo.maps";          // catalogue id 1006

// How often the store was asked for the information of the app with catalogue id `id`.
int InfoRequestsFor(const std::string& id) {
    int count = 0;
    for (const auto& request : AppWorld::Get().Store().Requests("/ginfo")) {
        count += request.target.find("id=" + id + "&") != std::string::npos ? 1 : 0;
    }
    return count;
}

TEST(Repair, OneAppKeepsItsData) {
    AppWorld& world =
        AppWorld::Start(true, AppWorld::SampleStoreRevoking({kPassingFailureApp, kFailingApp}));
    ASSERT_TRUE(world.WaitForLists());
    const std::string app = "com.quillo.demo.reader";
    auto before = world.AppData(app);
    ASSERT_FALSE(before.empty());

    ASSERT_TRUE(world.ClickAction(app));
    CDeviceIpaItem* row = world.Row(app);
    EXPECT_EQ(row->GetState(), STEP_DOWNLOADING);
    EXPECT_FALSE(row->CheckBox()->IsEnabled());
    RepairTrace trace = FollowRepair(app, "row-repairing");

    ASSERT_EQ(trace.finalState, STEP_REPAIRED);
    EXPECT_EQ(row->StatusText(), u"修复成功");
    ASSERT_GE(trace.percents.size(), 5u);
    EXPECT_EQ(trace.percents[0], 0);
    EXPECT_EQ(trace.percents[1], 8);
    EXPECT_EQ(trace.percents[2], 10);
    EXPECT_EQ(trace.percents.back(), 90);
    for (size_t i = 3; i < trace.percents.size(); ++i) {
        EXPECT_GE(trace.percents[i], trace.percents[i - 1]);
        EXPECT_LE(trace.percents[i], 90);
    }
    EXPECT_FALSE(Exists(BackupFolderOf(app)));
    EXPECT_FALSE(HasPackageOf(app));
    EXPECT_EQ(world.AppData(app), before);
    EXPECT_EQ(VersionOnDevice(app), "1.4");
    world.Screenshot("row-repaired");

    for (const char* event : {"&a=RepairStart,bid:com.quillo.demo.reader,av:1.4",
                              "&a=DownloadStart", "&a=Downloadsuccess", "&a=RepairSuccess"}) {
        EXPECT_TRUE(world.WaitForEvent(event)) << event;
    }
}

TEST(Repair, PausedDownloadResumesTheSameTask) {
    AppWorld& world = AppWorld::Get();
    const std::string app = "com.quillo.demo.chess";
    ASSERT_TRUE(
        world.Store().AddFault(R"({"kind":"bandwidth","app":1002,"bytesPerSecond":131072})"));
    int starts = world.CountEvent("&a=DownloadStart");
    ASSERT_TRUE(world.ClickAction(app));
    CDeviceIpaItem* row = world.Row(app);
    ASSERT_TRUE(world.WaitFor([&] { return row->Record()->downloadsize.Load() > 0; }));
    EXPECT_EQ(row->ActionButton()->GetName(), u"AppItemPauseBtn");
    world.Screenshot("row-downloading");
    ASSERT_TRUE(world.WaitFor(
        [&] { return world.Ui().Text(u"DownloadStatusInfo").starts_with(u"下载速度："); }));

    ASSERT_TRUE(world.ClickAction(app));
    EXPECT_TRUE(row->GetState() == STEP_PAUSING || row->GetState() == STEP_PAUSED);
    if (row->GetState() == STEP_PAUSING) {
        EXPECT_FALSE(row->ActionButton()->IsEnabled());
        world.Screenshot("row-pausing");
    }
    ASSERT_TRUE(world.WaitFor([&] { return row->GetState() == STEP_PAUSED; }));
    EXPECT_EQ(row->ActionButton()->GetName(), u"AppItemResumeBtn");
    EXPECT_TRUE(row->CheckBox()->IsEnabled());
    ASSERT_TRUE(world.WaitFor([&] { return world.Ui().Text(u"DownloadStatusInfo").empty(); }));
    world.Screenshot("row-paused");

    world.Store().ClearFaults();
    ASSERT_TRUE(world.ClickAction(app));
    EXPECT_EQ(FollowRepair(app).finalState, STEP_REPAIRED);
    // Counted once every queued event has gone out (the store app's repair also sends
    // RepairSuccess, so waiting for a number of those proves nothing).
    ASSERT_TRUE(world.WaitForEventsSent());
    EXPECT_EQ(world.CountEvent("&a=DownloadStart"), starts + 1);
}

TEST(Repair, OneKeyRepairOfTickedAppsAfterConfirming) {
    AppWorld& world = AppWorld::Get();
    kit::Automation& ui = world.Ui();
    const std::string notes = "com.quillo.demo.notes";
    const std::string weather = "com.quillo.demo.weather";
    auto notesBefore = world.AppData(notes);
    auto weatherBefore = world.AppData(weather);
    ASSERT_TRUE(world.ClickCheckBox(notes));
    ASSERT_TRUE(world.ClickCheckBox(weather));
    world.Store().AddFault(R"({"kind":"bandwidth","path":"/pkg/","bytesPerSecond":262144})");

    // The user first declines, then confirms; the question says how much it asks for.
    std::u16string question;
    kit::Desktop::Current().When([&] { return ui.IsShown(u"onekey_count_tip"); },
                                 [&] { question = ui.Text(u"onekey_count_tip"); });
    world.AnswerNextDialog(u"cancelbtn", "dialog-onekey-repair");
    ASSERT_TRUE(ui.Click(u"repair_all"));
    EXPECT_TRUE(question.starts_with(u"共 2 个应用，约 ")) << WideToCodePage(question, CP_UTF8);
    EXPECT_EQ(world.Row(notes)->GetState(), STEP_IDLE);
    world.AnswerNextDialog(u"okbtn");
    ASSERT_TRUE(ui.Click(u"repair_all"));
    EXPECT_EQ(world.Row(notes)->GetState(), STEP_DOWNLOADING);
    EXPECT_EQ(world.Row(weather)->GetState(), STEP_DOWNLOADING);
    // One line tells the run as a whole.
    EXPECT_EQ(ui.Text(u"RepairProgressInfo"), u"修复进度 0/2");
    world.ExpectLooksAsReviewed("run-started", u"RepairProgressInfo");

    // No refresh while something downloads.
    CDeviceIpaItem* notesRow = world.Row(notes);
    int refreshes = world.CountEvent("&a=Refresh");
    ASSERT_TRUE(ui.Click(u"refresh_btn"));
    EXPECT_EQ(world.Row(notes), notesRow);
    EXPECT_TRUE(world.WaitForEvent("&a=Refresh", refreshes + 1));
    world.Store().ClearFaults();

    EXPECT_EQ(FollowRepair(notes).finalState, STEP_REPAIRED);
    EXPECT_EQ(FollowRepair(weather).finalState, STEP_REPAIRED);
    EXPECT_FALSE(ui.IsChecked(u"AllItemCheckbox"));
    EXPECT_FALSE(world.Row(notes)->IsChecked());
    EXPECT_EQ(world.AppData(notes), notesBefore);
    EXPECT_EQ(world.AppData(weather), weatherBefore);
    EXPECT_TRUE(
        world.WaitFor([&] { return ui.Text(u"RepairProgressInfo") == u"2 个应用已全部修复"; }));
    world.Screenshot("main-repaired");
    world.ExpectLooksAsReviewed("run-all-repaired", u"RepairProgressInfo");

    // Repaired apps are out of select-all and one-key repair.
    ASSERT_TRUE(ui.Click(u"AllItemCheckbox"));
    for (const std::string& app : {notes, weather}) {
        EXPECT_FALSE(world.Row(app)->IsChecked()) << app;
        EXPECT_EQ(world.Row(app)->ActionButton()->GetText(), u"已修复");
    }
    ASSERT_TRUE(ui.Click(u"AllItemCheckbox"));
    EXPECT_TRUE(world.WaitForEvent("&a=Onerepair", 2));
}

// The store withdraws the app's information once: the engine asks again 3 s later and the
// download goes on. The row never shows a failure (whose retry would throw the live download
// away) and the statistics server hears of none.
TEST(Repair, PassingAppInformationFailureIsNoDownloadFailure) {
    AppWorld& world = AppWorld::Get();
    const std::string app = kPassingFailureApp;
    ASSERT_TRUE(world.Store().AddFault(R"({"kind":"infoState","status":3,"app":1005,"times":1})"));
    int successes = world.CountEvent("&a=Downloadsuccess,bid:" + app);
    int failures = world.CountEvent("&a=Downloadfailure");
    int infoRequests = InfoRequestsFor("1005");
    ASSERT_TRUE(world.ClickAction(app));
    CDeviceIpaItem* row = world.Row(app);
    bool failureShown = false;
    world.WaitFor(
        [&] {
            failureShown |= row->GetState() == STEP_DOWNLOAD_FAILED;
            return row->GetState() == STEP_REPAIRED || row->GetState() == STEP_REPAIR_FAILED;
        },
        180000);
    EXPECT_FALSE(failureShown);
    EXPECT_EQ(row->GetState(), STEP_REPAIRED);
    EXPECT_GE(InfoRequestsFor("1005"), infoRequests + 2) << "the information was not asked again";

    ASSERT_TRUE(world.WaitForEventsSent());
    EXPECT_EQ(world.CountEvent("&a=Downloadfailure"), failures);
    EXPECT_EQ(world.CountEvent("&a=Downloadsuccess,bid:" + app), successes + 1);
}

// The store withdraws the app's information for good: the engine asks ten times, 3 s apart,
// and only then gives up. The row shows the failure only then, and the server receives one
// failure for it.
TEST(Repair, AppInformationWithdrawnForGoodIsOneDownloadFailure) {
    AppWorld& world = AppWorld::Get();
    const std::string app = kFailingApp;
    const std::string failure = "&a=Downloadfailure,bid:" + app;
    ASSERT_TRUE(world.Store().AddFault(R"({"kind":"infoState","status":3,"app":1006})"));
    int failures = world.CountEvent(failure);
    int infoRequests = InfoRequestsFor("1006");
    ASSERT_TRUE(world.ClickAction(app));
    CDeviceIpaItem* row = world.Row(app);
    ASSERT_TRUE(world.WaitFor([&] { return row->GetState() != STEP_DOWNLOADING; }, 180000));
    EXPECT_EQ(row->GetState(), STEP_DOWNLOAD_FAILED);
    EXPECT_EQ(InfoRequestsFor("1006"), infoRequests + 10);

    world.Store().ClearFaults();
    ASSERT_TRUE(world.ClickAction(app));
    ASSERT_TRUE(world.WaitFor([&] { return row->GetState() == STEP_REPAIRED; }, 180000));
    ASSERT_TRUE(world.WaitForEventsSent());
    EXPECT_EQ(world.CountEvent(failure), failures + 1);
}

}  // namespace
