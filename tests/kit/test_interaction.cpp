// Input through the desktop reaches the right control and produces the notifications the
// program dispatches on: clicks with their sender (also after a rename), option groups, check
// boxes, the search edit, timers, the caption band and list rows.
#include <gtest/gtest.h>

#include "HeadlessBackend.h"
#include "KitTestWorld.h"
#include "kit/CheckBox.h"
#include "kit/DialogBuilder.h"
#include "kit/Edit.h"
#include "kit/List.h"
#include "kit/ListContainerElement.h"
#include "kit/PaintManager.h"

namespace {

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(main.Open()); }

    // Shows the page with the lists, as the program does once a device is read.
    void ShowListPage() {
        ui.Find(u"no_device_page")->SetVisible(false);
        ui.Find(u"main_device_page")->SetVisible(true);
    }

    // Adds one row built from "appitem.xml" to the list.
    kit::ListContainerElement* AddRow(kit::List& list) {
        auto row = std::make_unique<kit::ListContainerElement>();
        row->SetFixedHeight(66);
        row->Add(kit::DialogBuilder().Create("appitem.xml", main.GetPaintManager()));
        return static_cast<kit::ListContainerElement*>(list.Add(std::move(row)));
    }

    KitTestWorld world;
    kit::Automation& ui = world.automation;
    RecordingWindow main{u"quillohelper.xml"};
};

TEST_F(MainWindowTest, ClickNotifiesWithTheSenderAndHonoursEnabledState) {
    EXPECT_TRUE(ui.Click(u"click_here_btn"));
    EXPECT_TRUE(ui.Click(u"minbtn"));
    ui.Find(u"refresh_btn")->SetEnabled(false);
    EXPECT_TRUE(ui.Click(u"refresh_btn"));
    EXPECT_FALSE(ui.Click(u"repair_all"));  // on the hidden page: not clickable
    EXPECT_EQ(main.notifications,
              (std::vector<Notification>{{u"click", u"click_here_btn"}, {u"click", u"minbtn"}}));
}

// A press that leaves the button before the release is no click.
TEST_F(MainWindowTest, ReleaseOutsideTheButtonIsNoClick) {
    main.GetPaintManager().LayoutIfNeeded();
    kit::Rect closeButton = ui.Find(u"closebtn")->GetPos();
    world.desktop.MouseDown({closeButton.left + 2, closeButton.top + 2});
    world.desktop.MouseMove({500, 400});
    world.desktop.MouseUp({500, 400});
    EXPECT_TRUE(main.notifications.empty());
}

TEST_F(MainWindowTest, RowButtonReportsItsCurrentName) {
    ShowListPage();
    auto* list = ui.FindAs<kit::List>(u"RecommendRepairList");
    kit::ListContainerElement* row = AddRow(*list);
    kit::Control* button = row->FindControl(u"AppItemRepairBtn");
    button->SetTag(reinterpret_cast<uintptr_t>(row));
    EXPECT_TRUE(ui.Click(button));
    button->SetName(u"AppItemPauseBtn");
    EXPECT_TRUE(ui.Click(button));
    EXPECT_EQ(main.notifications, (std::vector<Notification>{{u"click", u"AppItemRepairBtn"},
                                                             {u"click", u"AppItemPauseBtn"}}));
    EXPECT_EQ(button->GetTag(), reinterpret_cast<uintptr_t>(row));
}

// A handler may remove the row whose button was clicked (the lists are cleared that way).
TEST_F(MainWindowTest, HandlerMayDestroyTheClickedRow) {
    ShowListPage();
    auto* list = ui.FindAs<kit::List>(u"RecommendRepairList");
    for (int i = 0; i < 12; ++i) {
        AddRow(*list);
    }
    main.OnNotify([list](kit::TNotifyUI& msg) {
        if (msg.sType == u"click") {
            list->RemoveAll();
        }
    });
    kit::Control* last = list->GetItemAt(11)->FindControl(u"AppItemRepairBtn");
    EXPECT_TRUE(ui.Click(last));  // scrolled into view first: 12 rows overflow the list
    EXPECT_GT(list->GetScrollRange(), 0);
    EXPECT_EQ(list->GetCount(), 0);
    world.desktop.MouseMove({500, 300});
    world.desktop.Compose();
}

TEST_F(MainWindowTest, ListScrollsByWheelTrackAndThumb) {
    ShowListPage();
    auto* list = ui.FindAs<kit::List>(u"RecommendRepairList");
    for (int i = 0; i < 30; ++i) {
        AddRow(*list);
    }
    main.GetPaintManager().LayoutIfNeeded();
    int range = list->GetScrollRange();
    EXPECT_EQ(range, 30 * 66 - 513);
    // The list reaches 3 pixels under the status bar (40 + 513 in a 550 page); aim above it.
    kit::Rect area = list->GetPos();
    area.bottom -= 3;
    world.desktop.MouseWheel({400, 400}, -2);
    EXPECT_EQ(list->GetScrollPos(), 120);
    ui.ClickAt({area.right - 5, area.bottom - 5});  // the track below the thumb: one page
    EXPECT_EQ(list->GetScrollPos(), 120 + 513);
    ui.ClickAt({area.right - 5, area.bottom - 5});
    ui.ClickAt({area.right - 5, area.bottom - 5});
    EXPECT_EQ(list->GetScrollPos(), range);
    main.GetPaintManager().LayoutIfNeeded();
    // Dragging the thumb from the bottom to the top of the track scrolls back to the start.
    world.desktop.MouseDown({area.right - 5, area.bottom - 2});
    world.desktop.MouseMove({area.right - 5, area.top - 200});
    world.desktop.MouseUp({area.right - 5, area.top - 200});
    EXPECT_EQ(list->GetScrollPos(), 0);
    EXPECT_TRUE(main.notifications.empty());
}

TEST_F(MainWindowTest, TabOptionsFormOneGroup) {
    ShowListPage();
    EXPECT_TRUE(ui.Click(u"not_surport_rapair"));
    EXPECT_TRUE(ui.Click(u"not_surport_rapair"));  // already selected: no change to report
    EXPECT_TRUE(ui.Click(u"neednt_repair"));
    EXPECT_EQ(main.notifications,
              (std::vector<Notification>{{u"click", u"not_surport_rapair"},
                                         {u"selectchanged", u"not_surport_rapair"},
                                         {u"click", u"not_surport_rapair"},
                                         {u"click", u"neednt_repair"},
                                         {u"selectchanged", u"neednt_repair"}}));
    EXPECT_FALSE(ui.IsChecked(u"recommend_repair"));
    EXPECT_FALSE(ui.IsChecked(u"not_surport_rapair"));
    EXPECT_TRUE(ui.IsChecked(u"neednt_repair"));
}

// The click is reported while the box still shows its old state; then it flips.
TEST_F(MainWindowTest, CheckBoxTogglesAfterReportingTheClick) {
    ShowListPage();
    std::vector<bool> checkedDuringClick;
    main.OnNotify([&](kit::TNotifyUI& msg) {
        if (msg.sType == u"click") {
            checkedDuringClick.push_back(static_cast<kit::CheckBox*>(msg.pSender)->GetCheck());
        }
    });
    ui.Click(u"AllItemCheckbox");
    EXPECT_TRUE(ui.IsChecked(u"AllItemCheckbox"));
    ui.Click(u"AllItemCheckbox");
    EXPECT_FALSE(ui.IsChecked(u"AllItemCheckbox"));
    EXPECT_EQ(checkedDuringClick, (std::vector<bool>{false, true}));
}

TEST_F(MainWindowTest, SearchEditTypesWithinItsLimitAndReportsFocusLoss) {
    auto* edit = ui.FindAs<kit::Edit>(u"SearchEdit");
    EXPECT_TRUE(edit->IsShowingPlaceholder());
    ui.Type(u"ignored while nothing has the focus");
    EXPECT_EQ(edit->GetText(), u"");

    ASSERT_TRUE(ui.Focus(u"SearchEdit"));
    EXPECT_FALSE(edit->IsShowingPlaceholder());
    ui.Type(u"微信");
    ui.PressKey(VK_BACK);
    ui.Type(u"ab");
    ui.PressKey(VK_RETURN);
    EXPECT_EQ(edit->GetText(), u"微ab");
    ui.Type(u"0123456789012345678901234");
    EXPECT_EQ(edit->GetText().size(), 20u);

    ui.Click(u"device_connect_tip");  // focus moves to a label
    std::vector<Notification> expected = {{u"setfocus", u"SearchEdit"}};
    for (int i = 0; i < 2 + 1 + 2; ++i) {
        expected.push_back({u"textchanged", u"SearchEdit"});
    }
    expected.push_back({u"return", u"SearchEdit"});
    for (int i = 0; i < 17; ++i) {
        expected.push_back({u"textchanged", u"SearchEdit"});
    }
    expected.push_back({u"killfocus", u"SearchEdit"});
    EXPECT_EQ(main.notifications, expected);
}

// The program writes the placeholder itself as the text after a search; it shows as the
// placeholder and clears when the user comes back.
TEST_F(MainWindowTest, PlaceholderTextClearsOnFocus) {
    auto* edit = ui.FindAs<kit::Edit>(u"SearchEdit");
    edit->SetText(u"搜索全部应用");
    EXPECT_TRUE(edit->IsShowingPlaceholder());
    ui.Focus(u"SearchEdit");
    EXPECT_EQ(edit->GetText(), u"");
    edit->SetText(u"这段文字远远超过了二十个字符的限制所以会被截断掉的");
    EXPECT_EQ(edit->GetText().size(), 20u);
}

TEST_F(MainWindowTest, CaptionBandDragsExceptOverControlsTheUserActsOn) {
    struct Probe {
        kit::Point point;
        LRESULT expected;
    };
    const Probe probes[] = {
        {{100, 50}, HTCAPTION},   // title bar picture
        {{300, 112}, HTCAPTION},  // the tip label
        {{960, 10}, HTCLIENT},    // closebtn
        {{700, 107}, HTCLIENT},   // SearchEdit
        {{930, 107}, HTCLIENT},   // refresh_btn
        {{500, 129}, HTCAPTION},  // last row of the band
        {{500, 130}, HTCLIENT},   // first row below it
        {{500, 400}, HTCLIENT},
    };
    for (const Probe& probe : probes) {
        EXPECT_EQ(world.desktop.HostHitTest(probe.point), probe.expected)
            << probe.point.x << "," << probe.point.y;
    }
}

TEST_F(MainWindowTest, DialogMovesByItsCaptionAndCoversTheHostsBand) {
    RecordingWindow dialog(u"quit_confirm_dlg.xml");
    ASSERT_TRUE(dialog.Open(&main));
    dialog.SetWindowPos(300, 20);
    EXPECT_EQ(world.desktop.HostHitTest({400, 50}), HTCLIENT);  // the dialog is over it
    kit::Rect before = dialog.GetWindowRect();
    world.desktop.MouseDown({before.left + 60, before.top + 15});  // on the title label
    world.desktop.MouseMove({before.left + 90, before.top + 135});
    world.desktop.MouseUp({before.left + 90, before.top + 135});
    EXPECT_EQ(dialog.GetWindowRect(), before.Offset(30, 120));
    EXPECT_TRUE(dialog.notifications.empty());
    ui.Click(u"cancelbtn");
    EXPECT_EQ(dialog.notifications, (std::vector<Notification>{{u"click", u"cancelbtn"}}));
}

TEST_F(MainWindowTest, PointerRestingOnAControlShowsItsToolTip) {
    main.GetPaintManager().LayoutIfNeeded();
    kit::Rect minimise = ui.Find(u"minbtn")->GetPos();
    world.desktop.MouseMove({minimise.left + 5, minimise.top + 5});
    EXPECT_TRUE(ui.RunUntil([&] { return world.desktop.GetShownToolTip() == u"最小化"; }, 10000));
    world.desktop.Compose();
    world.desktop.MouseMove({500, 400});
    EXPECT_EQ(world.desktop.GetShownToolTip(), u"");
}

TEST_F(MainWindowTest, ClipboardAndWebAddressesWithoutADisplay) {
    EXPECT_TRUE(world.desktop.SetClipboardText(u"731905246"));
    EXPECT_EQ(world.desktop.GetClipboardText(), u"731905246");
    EXPECT_TRUE(world.desktop.OpenUrl("http://www.quillo.com"));
    auto& backend = static_cast<kit::HeadlessBackend&>(world.desktop.GetBackend());
    EXPECT_EQ(backend.OpenedUrls(), std::vector<std::string>{"http://www.quillo.com"});
}

class TimerWindow : public RecordingWindow {
public:
    using RecordingWindow::RecordingWindow;
    LRESULT HandleMessage(uint32_t message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_TIMER) {
            ++ticks[wParam];
            if (wParam == 7 && ticks[7] == 2) {
                KillTimer(7);
            }
        }
        return RecordingWindow::HandleMessage(message, wParam, lParam);
    }
    std::map<WPARAM, int> ticks;
};

TEST(KitTimers, WindowTimersRepeatUntilKilled) {
    KitTestWorld world;
    TimerWindow window(u"disconnnect_tip_dlg.xml");
    ASSERT_TRUE(window.Open());
    window.SetTimer(7, 5);
    window.SetTimer(300, 20);
    EXPECT_TRUE(world.automation.RunUntil([&] { return window.ticks[300] >= 4; }, 10000));
    EXPECT_EQ(window.ticks[7], 2);
}

}  // namespace
