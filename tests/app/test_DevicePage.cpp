// A user's first minutes: the window without a device, the device attached and read, the
// three lists with the store app installed on the side, the search, the tabs and feedback.
#include <gtest/gtest.h>

#include <set>

#include "AppWorld.h"
#include "app/QuilloHelperWnd.h"
#include "kit/Button.h"
#include "kit/CheckBox.h"
#include "kit/Desktop.h"
#include "kit/Messages.h"
#include "kit/PaintManager.h"
#include "kit/TabLayout.h"
#include "ui/CDeviceIpaItem.h"

namespace {

using Ids = std::set<std::string>;

// The four bundle ids expected in the Recommend list when no search filters it; several tests
// compare against it, and the empty search in the search table expects it back.
const Ids kRecommended = {"com.quillo.demo.notes", "com.quillo.demo.chess",
                          "com.quillo.demo.reader", "com.quillo.demo.weather"};

// Bundle ids of the rows of a list that the user can see.
Ids VisibleRows(AppListKind kind) {
    // Ids is an ordered set, so comparisons ignore the order of rows, and a bundle id held by two
    // rows counts once.
    Ids ids;
    for (CDeviceIpaItem* row : AppWorld::Get().Window().Lists().Rows(kind)) {
        // Rows hidden by a search, and rows without a record, are left out, so a search that
        // matches nothing yields the empty set.
        if (row->IsVisible() && row->Record() != nullptr) {
            ids.insert(row->Record()->bundleId);
        }
    }
    return ids;
}

// Clicking the cancel button first empties the box, so each search starts from blank text and does
// not build on the previous one.
void Search(const std::u16string& text) {
    kit::Automation& ui = AppWorld::Get().Ui();
    ui.Click(u"SearchCancelBtn");
    ui.Focus(u"SearchEdit");
    ui.Type(text);
}

// Tabs are chosen by clicking the header control by name, such as recommend_repair, the same
// control whose text carries the tab's count.
void SelectTab(const char16_t* header) {
    AppWorld::Get().Ui().Click(header);
}

// Only this test calls Start, with no device attached; every later test calls Get and goes on from
// the window, device and tab this test and the ones before it leave, so their order matters.
TEST(DevicePage, StartsWithoutADevice) {
    AppWorld& world = AppWorld::Start(false);
    kit::Automation& ui = world.Ui();
    EXPECT_TRUE(ui.IsShown(u"no_device_page"));
    EXPECT_FALSE(ui.IsShown(u"main_device_page"));
    EXPECT_EQ(ui.Text(u"DeviceTipInfo"), u"");
    EXPECT_EQ(ui.Text(u"DownloadStatusInfo"), u"");
    EXPECT_EQ(ui.Text(u"DeviceName"), u"设备未连接");
    EXPECT_EQ(ui.Text(u"device_connect_tip"), u"请使用数据线连接您的设备");
    EXPECT_FALSE(ui.IsEnabled(u"refresh_btn"));
    world.Screenshot("main-no-device");

    // Events arrive asynchronously, so the test waits for Start before reading the log, then
    // requires the no-connection event to come first.
    ASSERT_TRUE(world.WaitForEvent("&a=Start"));
    std::vector<std::string> events = world.Events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0], "&a=MMRepair_noconnection");
    EXPECT_EQ(events[1], "&a=Start");
}

TEST(DevicePage, GuideCopiesTheSupportGroupNumber) {
    AppWorld& world = AppWorld::Get();
    kit::Automation& ui = world.Ui();
    bool copied = false;
    // The handler runs once the copy button shows, while the guide opened by click_here_btn is up.
    // It checks the tip is hidden before the copy, records whether it shows after, and closes the
    // guide itself. The checks after the click read the flag it set.
    kit::Desktop::Current().When([&] { return ui.IsShown(u"click_copy_qq_btn"); },
                                 [&] {
                                     EXPECT_FALSE(ui.IsShown(u"copy_qq_num_tip"));
                                     ui.Click(u"click_copy_qq_btn");
                                     copied = ui.IsShown(u"copy_qq_num_tip");
                                     world.Screenshot("dialog-no-device-guide");
                                     ui.Click(u"closebtn");
                                 });
    ASSERT_TRUE(ui.Click(u"click_here_btn"));
    EXPECT_TRUE(copied);
    // The clipboard must hold exactly the number shown in the guide.
    EXPECT_EQ(kit::Desktop::Current().GetClipboardText(), u"731905246");
    EXPECT_FALSE(ui.IsShown(u"click_copy_qq_btn"));
    EXPECT_TRUE(world.WaitForEvent("&a=Clickhere"));
    EXPECT_TRUE(world.WaitForEvent("&a=Click731905246"));
}

TEST(DevicePage, AttachingShowsTheDeviceAndItsThreeLists) {
    AppWorld& world = AppWorld::Get();
    kit::Automation& ui = world.Ui();
    // Attaching by udid starts the read; the page first shows the reading tip and the connected
    // images, before any list is filled.
    ASSERT_TRUE(world.Device().attach(world.Udid()));
    ASSERT_TRUE(world.WaitFor(
        [&] { return ui.Text(u"device_connect_tip") == u"您的设备已经连接，正在读取..."; }));
    EXPECT_EQ(ui.Image(u"device_connect_flag"), u"checked_device.png");
    EXPECT_EQ(ui.Image(u"device_connect_line"), u"device_connect_line.png");
    world.Screenshot("main-device-reading");

    // The device page replaces the no-device page only once the lists are filled.
    ASSERT_TRUE(world.WaitForLists());
    EXPECT_FALSE(ui.IsShown(u"no_device_page"));
    EXPECT_EQ(ui.Text(u"DeviceName"), u"小明的 iPhone");
    // The store app starts installing as the lists show (it may be done by the next test).
    EXPECT_EQ(ui.Text(u"DeviceTipInfo"), u"奎洛苹果商店移动版正在后台进行安装...");
    EXPECT_TRUE(ui.IsEnabled(u"refresh_btn"));
    // The eight apps split four, two and two over the three lists; one unsupported id is outside
    // the demo catalogue.
    EXPECT_EQ(VisibleRows(AppListKind::Recommend), kRecommended);
    EXPECT_EQ(VisibleRows(AppListKind::Unsupported),
              (Ids{"com.quillo.demo.camera", "com.example.unknown.tool"}));
    EXPECT_EQ(VisibleRows(AppListKind::Unneeded),
              (Ids{"com.quillo.demo.music", "com.quillo.demo.maps"}));
    // Every list has rows, so none of the four empty-list placeholders may show.
    for (const char16_t* placeholder :
         {u"no_app_page1", u"no_app_page2", u"no_app_page3", u"no_recommend_app_page"}) {
        EXPECT_FALSE(ui.IsShown(placeholder)) << static_cast<int>(placeholder[0]);
    }
    // A newer catalogue version is announced on the row.
    CDeviceIpaItem* notes = world.Row("com.quillo.demo.notes");
    ASSERT_NE(notes, nullptr);
    EXPECT_TRUE(notes->CheckBox()->IsVisible());
    EXPECT_EQ(notes->ActionButton()->GetName(), u"AppItemRepairBtn");
    // A row in the unsupported list offers feedback instead of repair, and a row in the unneeded
    // list offers no action at all.
    CDeviceIpaItem* camera = world.Row("com.quillo.demo.camera");
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->ActionButton()->GetName(), u"AppItemFeedbackBtn");
    EXPECT_FALSE(world.Row("com.quillo.demo.music")->ActionButton()->IsVisible());
    world.Screenshot("main-lists");
    EXPECT_TRUE(world.WaitForEvent("&a=Iphone_Success"));
}

// The store app has a row, but it is hidden. The wait allows 120000 ms, and its result is not
// checked: the state assertion after it fails if the install is still running or ended in another
// state.
TEST(DevicePage, InstallsTheStoreAppWithoutAsking) {
    AppWorld& world = AppWorld::Get();
    CDeviceIpaItem* store = world.Row("com.quillo.app");
    ASSERT_NE(store, nullptr);
    EXPECT_FALSE(store->IsVisible());
    world.WaitFor(
        [&] {
            return store->GetState() != STEP_DOWNLOADING && store->GetState() != STEP_REPAIRING;
        },
        120000);
    ASSERT_EQ(store->GetState(), STEP_REPAIRED);
    EXPECT_EQ(world.Ui().Text(u"DeviceTipInfo"), u"");
    // The app's container must now exist on the simulated device.
    EXPECT_TRUE(world.Device().dumpContainer(world.Udid(), "com.quillo.app").has_value());
}

TEST(DevicePage, SearchesTheVisibleListByNameAndPinyin) {
    AppWorld& world = AppWorld::Get();
    // Each case gives the search text and the ids the Recommend list must keep. Chinese names and
    // full pinyin in any letter case match, and initials match nothing. Empty text brings back all
    // four.
    const struct {
        std::u16string text;
        Ids found;
    } searches[] = {
        {u"象棋", {"com.quillo.demo.chess"}},
        {u"阅读", {"com.quillo.demo.reader"}},
        {u"xiangqi", {"com.quillo.demo.chess"}},
        {u"XiangQi", {"com.quillo.demo.chess"}},
        {u"TIANQI", {"com.quillo.demo.weather"}},
        {u"zgxq", {}},  // initials are not syllables
        {u"", kRecommended},
    };
    for (const auto& search : searches) {
        // Each failure is labelled with the search text. Each UTF-16 unit becomes one char, which
        // reads right for the ASCII entries.
        SCOPED_TRACE(std::string(search.text.begin(), search.text.end()));
        Search(search.text);
        EXPECT_EQ(VisibleRows(AppListKind::Recommend), search.found);
    }
    // This text matches no recommended app and one unsupported app, so the tab counts and the
    // no-match tip can be checked.
    Search(u"meiyan");
    world.Screenshot("main-search");
    // One search across every tab: 美颜相机 is not to be repaired, and the tabs count matches.
    kit::Automation& ui = world.Ui();
    // The tab bar is reached as the parent of the recommend_repair header, and its drawing is
    // compared with a stored image.
    world.ExpectLooksAsReviewed("search-tab-bar", ui.Find(u"recommend_repair")->GetParent());
    world.ExpectLooksAsReviewed("search-no-match-names-tab", u"no_match_tip");
    EXPECT_EQ(VisibleRows(AppListKind::Recommend), Ids{});
    EXPECT_EQ(VisibleRows(AppListKind::Unsupported), (Ids{"com.quillo.demo.camera"}));
    // The count in each header follows the filtered list: 0 recommended and 1 unsupported here, 2
    // once the search ends.
    EXPECT_EQ(ui.Text(u"recommend_repair"), u"推荐修复 (0)");
    EXPECT_EQ(ui.Text(u"not_surport_rapair"), u"暂不支持修复 (1)");
    EXPECT_TRUE(ui.IsShown(u"no_match_tip"));
    // When another tab holds a match, the tip names that tab.
    EXPECT_EQ(ui.Text(u"no_match_tip"), u"未找到匹配的应用，「暂不支持修复」中有匹配的应用");
    SelectTab(u"not_surport_rapair");
    EXPECT_FALSE(ui.IsShown(u"no_match_tip"));
    EXPECT_EQ(VisibleRows(AppListKind::Unsupported), (Ids{"com.quillo.demo.camera"}));
    world.Screenshot("main-search-other-tab");
    // Ending the search shows every row of every tab again.
    ui.Click(u"SearchCancelBtn");
    // The cancelled box shows its placeholder text as its text.
    EXPECT_EQ(ui.Text(u"SearchEdit"), u"搜索全部应用");
    EXPECT_EQ(VisibleRows(AppListKind::Unsupported).size(), 2u);
    EXPECT_EQ(VisibleRows(AppListKind::Recommend), kRecommended);
    EXPECT_EQ(ui.Text(u"not_surport_rapair"), u"暂不支持修复 (2)");
    // The test ends on the first tab with nothing filtered, because the tests after it assume that
    // state.
    SelectTab(u"recommend_repair");
    Search(u"");
    EXPECT_EQ(VisibleRows(AppListKind::Recommend), kRecommended);
}

TEST(DevicePage, TabsSwitchListsAndOneKeyControls) {
    AppWorld& world = AppWorld::Get();
    kit::Automation& ui = world.Ui();
    auto* tabs = ui.FindAs<kit::TabLayout>(u"RepairListTab");
    ASSERT_NE(tabs, nullptr);
    // Each case gives the header to click, the page index it must select, whether the select-all
    // box and the repair-all button are available, and the event the switch must log. Recommend
    // comes last, so the test leaves that tab selected.
    const struct {
        const char16_t* header;
        int page;
        bool oneKey;
        const char* event;
    } cases[] = {
        {u"neednt_repair", 2, false, "&a=MMRepair_Noneed"},
        {u"not_surport_rapair", 1, false, "&a=MMRepair_Noservice"},
        {u"recommend_repair", 0, true, "&a=MMRepair_Recommend"},
    };
    for (const auto& test : cases) {
        SelectTab(test.header);
        world.Screenshot("main-tab-" + std::to_string(test.page));
        EXPECT_EQ(tabs->GetCurSel(), test.page);
        EXPECT_EQ(ui.IsShown(u"AllItemCheckbox"), test.oneKey);
        EXPECT_EQ(ui.IsEnabled(u"repair_all"), test.oneKey);
        EXPECT_TRUE(world.WaitForEvent(test.event)) << test.event;
    }
}

TEST(DevicePage, FeedbackIsSentOncePerApp) {
    AppWorld& world = AppWorld::Get();
    SelectTab(u"not_surport_rapair");
    CDeviceIpaItem* camera = world.Row("com.quillo.demo.camera");
    ASSERT_NE(camera, nullptr);
    // The first click sends feedback. The row keeps its feedback button but disables it, so the
    // second click must log nothing.
    ASSERT_TRUE(world.ClickAction("com.quillo.demo.camera"));
    EXPECT_EQ(camera->GetState(), STEP_FEEDBACK_SENT);
    EXPECT_EQ(camera->ActionButton()->GetName(), u"AppItemFeedbackBtn");
    EXPECT_FALSE(camera->ActionButton()->IsEnabled());
    world.ClickAction("com.quillo.demo.camera");
    world.Screenshot("row-feedback-sent");
    ASSERT_TRUE(world.WaitForEvent("&a=Feedback"));
    // Later events prove that a second feedback would have arrived by now.
    SelectTab(u"recommend_repair");
    // Any feedback event sent by the second click would be logged before this tab event, so a
    // count of one is meaningful.
    ASSERT_TRUE(world.WaitForEvent("&a=MMRepair_Recommend", 2));
    EXPECT_EQ(world.CountEvent("&a=Feedback"), 1);
}

// Reads the control that holds keyboard focus from the window's paint manager.
kit::Control* Focused() {
    return AppWorld::Get().Window().GetPaintManager().GetFocus();
}

// Whether a pixel of the composed frame has the colour.
bool FramePixelIs(kit::Point point, uint32_t argb) {
    // Pixel rows lie stride bytes apart, so the row starts at y * stride and x indexes it as
    // 32-bit pixels. For example, with a stride of 4000, the point (10, 2) is read at byte 8040.
    // Each value is compared as one native 32-bit word, alpha in the top byte.
    cairo_surface_t* frame = kit::Desktop::Current().Compose();
    const unsigned char* data = cairo_image_surface_get_data(frame);
    const auto* row = reinterpret_cast<const uint32_t*>(
        data + static_cast<ptrdiff_t>(point.y) * cairo_image_surface_get_stride(frame));
    return row[point.x] == argb;
}

TEST(DevicePage, RowsAnswerTheKeyboard) {
    AppWorld& world = AppWorld::Get();
    kit::Automation& ui = world.Ui();
    SelectTab(u"recommend_repair");
    // Only visible rows count, kept in list order, so rows.front() is the first row a person sees.
    std::vector<CDeviceIpaItem*> rows;
    for (CDeviceIpaItem* row : world.Window().Lists().Rows(AppListKind::Recommend)) {
        if (row->IsVisible()) {
            rows.push_back(row);
        }
    }
    ASSERT_EQ(rows.size(), kRecommended.size());
    // Tab reaches the list as one stop, at its first row, not at the controls inside rows.
    std::set<kit::Control*> stops;
    // Tab is pressed at most 40 times, so a broken tab order fails the test instead of looping
    // forever. Every stop is recorded, so the test can then require that no checkbox or button
    // inside a row was one.
    for (int i = 0; i < 40 && Focused() != rows.front(); ++i) {
        ui.PressKey(VK_TAB);
        stops.insert(Focused());
    }
    ASSERT_EQ(Focused(), rows.front());
    for (CDeviceIpaItem* row : rows) {
        EXPECT_FALSE(stops.contains(row->CheckBox()));
        EXPECT_FALSE(stops.contains(row->ActionButton()));
    }
    // The ring is drawn on the row's edge, in a colour that stands out.
    constexpr uint32_t kRingBlue = 0xFF0B5CD5;
    kit::Rect pos = rows.front()->GetPos();
    // The middle of the row's top edge is sampled. A row with left 20 and width 400 is read at x
    // 220.
    EXPECT_TRUE(FramePixelIs({pos.left + pos.Width() / 2, pos.top}, kRingBlue));
    world.Screenshot("row-keyboard-focus");

    // Up and Down move by one row, End and Home jump to the ends, and neither end wraps. With four
    // rows, End gives row 3, and a Down there stays on row 3.
    const struct {
        int key;
        size_t row;
    } moves[] = {{VK_DOWN, 1},
                 {VK_DOWN, 2},
                 {VK_UP, 1},
                 {VK_END, rows.size() - 1},
                 {VK_DOWN, rows.size() - 1},
                 {VK_HOME, 0},
                 {VK_UP, 0},
                 {VK_DOWN, 1}};
    for (const auto& move : moves) {
        ui.PressKey(move.key);
        EXPECT_EQ(Focused(), rows[move.row]) << move.key;
    }
    // Space ticks the focused row's box, as a click would (the select-all box follows).
    bool ticked = rows[1]->IsChecked();
    ui.PressKey(VK_SPACE);
    EXPECT_NE(rows[1]->IsChecked(), ticked);
    ui.PressKey(VK_SPACE);
    EXPECT_EQ(rows[1]->IsChecked(), ticked);
    // Tab leaves the list; Shift+Tab comes back to it.
    ui.PressKey(VK_TAB);
    EXPECT_NE(Focused(), nullptr);
    // The row's parent is the list, so this checks that Tab moved focus out of the list, not just
    // to another row.
    EXPECT_FALSE(world.Window().GetPaintManager().HoldsFocus(rows[1]->GetParent()));
    ui.PressKey(VK_TAB, kModShift);
    EXPECT_TRUE(world.Window().GetPaintManager().HoldsFocus(rows[1]->GetParent()));
    // The ring stands out on the dark title bar too.
    kit::Control* refresh = ui.Find(u"refresh_btn");
    // Tab goes round to the refresh button, capped at 40 presses like the walk before it, and its
    // focused drawing is compared with a stored image.
    for (int i = 0; i < 40 && Focused() != refresh; ++i) {
        ui.PressKey(VK_TAB);
    }
    ASSERT_EQ(Focused(), refresh);
    world.ExpectLooksAsReviewed("focus-ring-title-bar", refresh, 6);

    // Enter presses the row's action button: here 反馈 of an app the store does not hold.
    SelectTab(u"not_surport_rapair");
    CDeviceIpaItem* tool = world.Row("com.example.unknown.tool");
    ASSERT_NE(tool, nullptr);
    // Tab is pressed until the unsupported list holds focus, then Down at most three times, since
    // the tool row need not be the first row focused. Enter must then act as its feedback button.
    for (int i = 0; i < 40 && !world.Window().GetPaintManager().HoldsFocus(tool->GetParent());
         ++i) {
        ui.PressKey(VK_TAB);
    }
    for (int i = 0; i < 3 && Focused() != tool; ++i) {
        ui.PressKey(VK_DOWN);
    }
    ASSERT_EQ(Focused(), tool);
    ui.PressKey(VK_RETURN);
    EXPECT_EQ(tool->GetState(), STEP_FEEDBACK_SENT);
    SelectTab(u"recommend_repair");
}

TEST(DevicePage, SearchWithoutAMatchSaysSo) {
    AppWorld& world = AppWorld::Get();
    kit::Automation& ui = world.Ui();
    SelectTab(u"recommend_repair");
    ASSERT_TRUE(ui.Focus(u"SearchEdit"));
    // Ctrl+A selects any text left in the box, so the typed text replaces it.
    ui.PressKey('A', kModCtrl);
    ui.Type(u"zzzz");
    EXPECT_TRUE(ui.IsShown(u"no_match_tip"));
    // No tab matches, so the tip has no pointer to another tab.
    EXPECT_EQ(ui.Text(u"no_match_tip"), u"未找到匹配的应用");
    world.Screenshot("main-search-no-match");
    ui.PressKey(VK_ESCAPE);  // clears the search box
    EXPECT_EQ(ui.Text(u"SearchEdit"), u"");
    EXPECT_FALSE(ui.IsShown(u"no_match_tip"));
    EXPECT_EQ(VisibleRows(AppListKind::Recommend), kRecommended);
}

TEST(DevicePage, SelectAllBoxFollowsTheRows) {
    AppWorld& world = AppWorld::Get();
    kit::Automation& ui = world.Ui();
    SelectTab(u"recommend_repair");
    // The box is unticked first, so the next click ticks every row, whatever earlier tests left.
    if (ui.IsChecked(u"AllItemCheckbox")) {
        ASSERT_TRUE(ui.Click(u"AllItemCheckbox"));
    }
    ASSERT_TRUE(ui.Click(u"AllItemCheckbox"));
    EXPECT_TRUE(ui.IsChecked(u"AllItemCheckbox"));
    ASSERT_TRUE(world.ClickCheckBox("com.quillo.demo.notes"));  // one row unticked
    EXPECT_FALSE(ui.IsChecked(u"AllItemCheckbox"));
    ASSERT_TRUE(world.ClickCheckBox("com.quillo.demo.notes"));  // every row ticked again
    EXPECT_TRUE(ui.IsChecked(u"AllItemCheckbox"));
    // New rows after a refresh come unticked, and so does the box.
    ASSERT_TRUE(world.WaitFor([&] { return ui.IsEnabled(u"refresh_btn"); }));
    ASSERT_TRUE(ui.Click(u"refresh_btn"));
    ASSERT_TRUE(world.WaitForLists());
    // Rows built by the new read start unticked, so the box, which follows the rows, is unticked
    // too.
    EXPECT_FALSE(ui.IsChecked(u"AllItemCheckbox"));
}

TEST(DevicePage, RefreshReadsTheAppsAgain) {
    AppWorld& world = AppWorld::Get();
    kit::Automation& ui = world.Ui();
    // Requests to the app lookup path are counted before the refresh, so the test can require
    // exactly one more after it.
    size_t queries = world.Store().Requests("/web/app/listByBids").size();
    ASSERT_TRUE(ui.Click(u"refresh_btn"));
    // A refresh drops the rows at once and keeps the button disabled until the new rows arrive.
    EXPECT_EQ(world.Row("com.quillo.demo.notes"), nullptr);
    EXPECT_FALSE(ui.IsEnabled(u"refresh_btn"));
    ASSERT_TRUE(world.WaitFor([&] { return world.Row("com.quillo.demo.notes") != nullptr; }));
    EXPECT_TRUE(ui.IsEnabled(u"refresh_btn"));
    EXPECT_EQ(VisibleRows(AppListKind::Recommend), kRecommended);
    EXPECT_EQ(world.Store().Requests("/web/app/listByBids").size(), queries + 1);
    EXPECT_TRUE(world.WaitForEvent("&a=Refresh"));
}

TEST(DevicePage, AFailedListingIsRetriedWithRefresh) {
    AppWorld& world = AppWorld::Get();
    kit::Automation& ui = world.Ui();
    // Locked, the device cannot list its apps: that is a failure to retry, not "no apps".
    ASSERT_TRUE(world.Device().lock(world.Udid()));
    ASSERT_TRUE(ui.Click(u"refresh_btn"));
    // The button is enabled again once the failed read ends, which makes it a signal that the
    // failure page is ready to check.
    ASSERT_TRUE(world.WaitFor([&] { return ui.IsEnabled(u"refresh_btn"); }));
    EXPECT_TRUE(ui.IsShown(u"no_device_page"));
    EXPECT_FALSE(ui.IsShown(u"main_device_page"));
    EXPECT_EQ(ui.Text(u"device_connect_tip"), u"读取应用列表失败");
    EXPECT_EQ(ui.Text(u"device_connect_hint"), u"请点击右上角的“刷新”重试");
    // A failure is not an empty list, so the placeholders for empty lists stay hidden.
    for (const char16_t* placeholder : {u"no_app_page1", u"no_recommend_app_page"}) {
        EXPECT_FALSE(ui.IsShown(placeholder));
    }
    world.Screenshot("main-listing-failed");
    world.ExpectLooksAsReviewed("page-listing-failed", u"no_device_page");

    // Unlocking alone does not bring the lists back here; a second refresh reads them again, and
    // the device is left unlocked for later tests.
    ASSERT_TRUE(world.Device().unlock(world.Udid()));
    ASSERT_TRUE(ui.Click(u"refresh_btn"));
    ASSERT_TRUE(world.WaitForLists());
    EXPECT_FALSE(ui.IsShown(u"no_device_page"));
    EXPECT_EQ(VisibleRows(AppListKind::Recommend), kRecommended);
}

}  // namespace
