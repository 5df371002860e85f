// A device of which nothing needs repair: the recommended list holds only the hidden store
// app, its placeholder invites to the store's home page, and select-all ticks nothing.
#include <gtest/gtest.h>

#include "AppWorld.h"
#include "HeadlessBackend.h"
#include "app/QuilloHelperWnd.h"
#include "kit/Desktop.h"
#include "ui/CDeviceIpaItem.h"

namespace {

// The catalogue knows only one healthy app of the sample iPhone, and the store app.
constexpr char kStoreData[] = R"({"apps": [
  {"id": 1005, "bundleId": "com.quillo.demo.music", "simpleName": "轻听音乐", "version": "1.0.0",
   "osVersion": "8.0", "appleCode": "APPSTORE01.com.quillo.demo.music",
   "safeCode": "NEWTEAM002.com.quillo.demo.music", "loseSafeCode": "", "type": 1,
   "package": {"parts": 1, "sizeKiB": 320}},
  {"id": -1000000, "bundleId": "com.quillo.app", "simpleName": "奎洛苹果商店", "version": "3.0.0",
   "osVersion": "8.0", "appleCode": "APPSTORE01.com.quillo.app",
   "safeCode": "NEWTEAM002.com.quillo.app", "loseSafeCode": "", "type": 1,
   "package": {"parts": 1, "sizeKiB": 768}, "executable": "QuilloStore"}]})";

TEST(Placeholders, NothingToRepairInvitesToTheStore) {
    AppWorld& world = AppWorld::Start(true, kStoreData);
    kit::Automation& ui = world.Ui();
    ASSERT_TRUE(world.WaitForLists());
    EXPECT_TRUE(ui.IsShown(u"no_recommend_app_page"));
    for (const char16_t* page : {u"no_app_page1", u"no_app_page2", u"no_app_page3"}) {
        EXPECT_FALSE(ui.IsShown(page));
    }
    auto recommended = world.Window().Lists().Rows(AppListKind::Recommend);
    ASSERT_EQ(recommended.size(), 1u);
    EXPECT_EQ(recommended[0]->Record()->bundleId, "com.quillo.app");
    EXPECT_EQ(recommended[0]->Record()->appid, "-1000000");
    EXPECT_FALSE(recommended[0]->IsVisible());
    EXPECT_EQ(world.Window().Lists().Rows(AppListKind::Unsupported).size(), 7u);
    EXPECT_EQ(world.Window().Lists().Rows(AppListKind::Unneeded).size(), 1u);
    world.Screenshot("main-nothing-to-repair");

    ASSERT_TRUE(ui.Click(u"AllItemCheckbox"));
    EXPECT_FALSE(recommended[0]->IsChecked());

    EXPECT_EQ(ui.Text(u"wwwDurIdevirBtn"), u"http://www.quillo.example/");
    ASSERT_TRUE(ui.Click(u"wwwDurIdevirBtn"));
    auto& backend = dynamic_cast<kit::HeadlessBackend&>(kit::Desktop::Current().GetBackend());
    ASSERT_FALSE(backend.OpenedUrls().empty());
    EXPECT_EQ(backend.OpenedUrls().back(), "http://www.quillo.example/");
    EXPECT_TRUE(world.WaitForEvent("&a=Clickwwwquillo"));
}

}  // namespace
