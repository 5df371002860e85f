// Every layout of the skin loads into a window of its size, every control the program looks
// up is there with its kind, and the pages start as the program expects.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "KitTestWorld.h"
#include "kit/Button.h"
#include "kit/Edit.h"
#include "kit/PaintManager.h"
#include "kit/SkinResources.h"
#include "kit/TabLayout.h"

namespace {

// A layout file paired with the client size its window must report once opened.
struct LayoutCase {
    const char16_t* file;
    kit::Size size;
};

// Each entry is opened in its own window by EveryLayoutLoadsAtItsOwnSize, and its client width and
// height are compared with the size given here.
const LayoutCase kLayouts[] = {
    {u"quillohelper.xml", {980, 710}},
    {u"no_device_page.xml", {980, 550}},
    {u"appitem.xml", {780, 60}},
    {u"quit_confirm_dlg.xml", {360, 200}},
    {u"onekey_repair_tip_dlg.xml", {360, 200}},
    {u"disconnnect_tip_dlg.xml", {360, 200}},
    {u"no_device_guide_dlg.xml", {630, 420}},
    {u"device_disconnect_dlg.xml", {240, 180}},
};

// A control to look up by name in one layout, with the class name GetClass must return for it.
struct ControlCase {
    const char16_t* layout;
    const char16_t* name;
    const char16_t* kind;
};

// Names such as okbtn and closebtn recur across layouts; each entry opens its own window, so a
// control is only ever searched for in the layout named on its row.
const ControlCase kControls[] = {
    {u"quillohelper.xml", u"RecommendRepairList", u"List"},
    {u"quillohelper.xml", u"NotSurportRepairList", u"List"},
    {u"quillohelper.xml", u"NeedntRepairList", u"List"},
    {u"quillohelper.xml", u"AllItemCheckbox", u"CheckBox"},
    {u"quillohelper.xml", u"SearchEdit", u"Edit"},
    {u"quillohelper.xml", u"SearchCancelBtn", u"Button"},
    {u"quillohelper.xml", u"SearchContainer", u"Container"},
    {u"quillohelper.xml", u"refresh_btn", u"Button"},
    {u"quillohelper.xml", u"repair_all", u"Button"},
    {u"quillohelper.xml", u"minbtn", u"Button"},
    {u"quillohelper.xml", u"closebtn", u"Button"},
    {u"quillohelper.xml", u"no_device_page", u"ChildLayout"},
    {u"quillohelper.xml", u"main_device_page", u"VerticalLayout"},
    {u"quillohelper.xml", u"device_connect_tip", u"Label"},
    {u"quillohelper.xml", u"device_connect_flag", u"Control"},
    {u"quillohelper.xml", u"device_connect_line", u"Control"},
    {u"quillohelper.xml", u"click_here_btn", u"Button"},
    {u"quillohelper.xml", u"DeviceName", u"Label"},
    {u"quillohelper.xml", u"FriendTip", u"Label"},
    {u"quillohelper.xml", u"DownloadStatusInfo", u"Text"},
    {u"quillohelper.xml", u"DeviceTipInfo", u"Text"},
    {u"quillohelper.xml", u"layoutStatus", u"Container"},
    {u"quillohelper.xml", u"no_app_page1", u"Container"},
    {u"quillohelper.xml", u"no_app_page2", u"Container"},
    {u"quillohelper.xml", u"no_app_page3", u"Container"},
    {u"quillohelper.xml", u"no_recommend_app_page", u"Container"},
    {u"quillohelper.xml", u"webDurIdevirBtn", u"Button"},
    {u"quillohelper.xml", u"wwwDurIdevirBtn", u"Button"},
    {u"quillohelper.xml", u"RepairListTab", u"TabLayout"},
    {u"quillohelper.xml", u"recommend_repair", u"Option"},
    {u"quillohelper.xml", u"not_surport_rapair", u"Option"},
    {u"quillohelper.xml", u"neednt_repair", u"Option"},
    {u"appitem.xml", u"AppItemCheckbox", u"CheckBox"},
    {u"appitem.xml", u"AppItemIcon", u"Label"},
    {u"appitem.xml", u"AppItemNewIcon", u"Label"},
    {u"appitem.xml", u"AppItemName", u"Label"},
    {u"appitem.xml", u"AppItemVer", u"Label"},
    {u"appitem.xml", u"AppItemArrow", u"Label"},
    {u"appitem.xml", u"AppItemLasterVer", u"Label"},
    {u"appitem.xml", u"AppItemSize", u"Label"},
    {u"appitem.xml", u"AppItemStatus", u"Label"},
    {u"appitem.xml", u"AppItemProgress", u"Progress"},
    {u"appitem.xml", u"AppItemRepairBtn", u"Button"},
    {u"appitem.xml", u"AppItemResumeBtn", u"Button"},
    {u"appitem.xml", u"AppItemDelBtn", u"Button"},
    {u"quit_confirm_dlg.xml", u"okbtn", u"Button"},
    {u"quit_confirm_dlg.xml", u"cancelbtn", u"Button"},
    {u"quit_confirm_dlg.xml", u"closebtn", u"Button"},
    {u"onekey_repair_tip_dlg.xml", u"okbtn", u"Button"},
    {u"onekey_repair_tip_dlg.xml", u"cancelbtn", u"Button"},
    {u"onekey_repair_tip_dlg.xml", u"closebtn", u"Button"},
    {u"disconnnect_tip_dlg.xml", u"okbtn", u"Button"},
    {u"disconnnect_tip_dlg.xml", u"closebtn", u"Button"},
    {u"no_device_guide_dlg.xml", u"closebtn", u"Button"},
    {u"no_device_guide_dlg.xml", u"click_copy_qq_btn", u"Button"},
    {u"no_device_guide_dlg.xml", u"copy_qq_num_tip", u"Label"},
};

// A fresh KitTestWorld per layout keeps windows and state from one case out of the next.
TEST(KitLayouts, EveryLayoutLoadsAtItsOwnSize) {
    for (const LayoutCase& layout : kLayouts) {
        KitTestWorld world;
        RecordingWindow window(layout.file);
        // A failing case is identified by the first three code units of its file name, each
        // narrowed to char; for example, quillohelper.xml shows as "qui".
        ASSERT_TRUE(window.Open()) << std::string(layout.file, layout.file + 3);
        EXPECT_EQ(window.GetClientSize().cx, layout.size.cx);
        EXPECT_EQ(window.GetClientSize().cy, layout.size.cy);
    }
}

// Each row opens its layout anew and looks the control up through the window's paint manager, so a
// control that only exists after some later action would fail here.
TEST(KitLayouts, EveryControlTheProgramLooksUpHasItsKind) {
    for (const ControlCase& entry : kControls) {
        KitTestWorld world;
        RecordingWindow window(entry.layout);
        ASSERT_TRUE(window.Open());
        kit::Control* control = window.GetPaintManager().FindControl(entry.name);
        // On failure this prints the length of the missing name rather than the name itself; for
        // example, SearchEdit prints 10.
        ASSERT_NE(control, nullptr) << std::u16string(entry.name).size();
        // The kind is checked by exact class name, so a control of a derived or related class with
        // another name fails.
        EXPECT_EQ(control->GetClass(), entry.kind);
    }
}

// Positions come out of float and flow layout as the layouts give them.
TEST(KitLayouts, ControlsSitWhereTheLayoutsPutThem) {
    // A control's expected rectangle after layout, as returned by GetPos, in the window opened
    // from the named layout.
    struct Placement {
        const char16_t* layout;
        const char16_t* name;
        kit::Rect rect;
    };
    const Placement placements[] = {
        {u"quillohelper.xml", u"SearchEdit", {654, 95, 852, 121}},
        {u"quillohelper.xml", u"SearchCancelBtn", {852, 96, 874, 118}},
        {u"quillohelper.xml", u"no_device_page", {0, 130, 980, 680}},
        {u"quillohelper.xml", u"DeviceTipInfo", {36, 689, 436, 705}},
        {u"quillohelper.xml", u"device_connect_tip", {261, 228, 661, 266}},
        {u"appitem.xml", u"AppItemRepairBtn", {828, 15, 918, 43}},
        {u"appitem.xml", u"AppItemProgress", {586, 38, 726, 44}},
        {u"quit_confirm_dlg.xml", u"cancelbtn", {288, 159, 346, 187}},
    };
    for (const Placement& placement : placements) {
        KitTestWorld world;
        RecordingWindow window(placement.layout);
        ASSERT_TRUE(window.Open());
        kit::PaintManager& manager = window.GetPaintManager();
        // A pending layout pass is forced before any position is read, so the check does not
        // depend on whether Open already laid the window out.
        manager.LayoutIfNeeded();
        kit::Control* control = manager.FindControl(placement.name);
        ASSERT_NE(control, nullptr);
        // On mismatch, the actual left and top are printed to help locate where the control
        // landed.
        EXPECT_EQ(control->GetPos(), placement.rect)
            << control->GetPos().left << "," << control->GetPos().top;
    }
}

// Checks the state the main layout starts in before any device event: the no-device page and
// connect tip are shown, and the device pages are hidden.
TEST(KitLayouts, FreshStartShowsTheNoDevicePage) {
    KitTestWorld world;
    RecordingWindow window(u"quillohelper.xml");
    ASSERT_TRUE(window.Open());
    // ui is only a shorter name for world.automation; both are used below for the same object.
    kit::Automation& ui = world.automation;
    EXPECT_TRUE(ui.IsShown(u"no_device_page"));
    EXPECT_TRUE(ui.IsShown(u"device_connect_tip"));
    // Each hidden page is checked two ways: by the control's own IsVisible flag and by
    // automation's IsShown, so both must report hidden.
    for (const char16_t* hidden : {u"main_device_page", u"no_app_page1", u"no_app_page2",
                                   u"no_app_page3", u"no_recommend_app_page"}) {
        EXPECT_FALSE(world.automation.Find(hidden)->IsVisible());
        EXPECT_FALSE(ui.IsShown(hidden));
    }
    EXPECT_EQ(ui.Text(u"DeviceName"), u"设备未连接");
    // Both the line and the flag start with their disconnected images, matching the no-device page
    // being shown.
    EXPECT_EQ(ui.Image(u"device_connect_line"), u"device_disconnect_line.png");
    EXPECT_EQ(ui.Image(u"device_connect_flag"), u"unchecked_device.png");
    // Of the options, recommend_repair starts checked and not_surport_rapair does not, so the
    // first tab is the one selected on start.
    EXPECT_TRUE(ui.IsChecked(u"recommend_repair"));
    EXPECT_FALSE(ui.IsChecked(u"not_surport_rapair"));
    auto* tabs = ui.FindAs<kit::TabLayout>(u"RepairListTab");
    ASSERT_NE(tabs, nullptr);
    // The tab layout must hold exactly three pages, and their names are checked by index, so
    // reordering pages in the layout fails this test.
    ASSERT_EQ(tabs->GetCount(), 3);
    EXPECT_EQ(tabs->GetItemAt(0)->GetName(), u"RecommndRepairListLayout");
    EXPECT_EQ(tabs->GetItemAt(1)->GetName(), u"NotSurportRepairListLayout");
    EXPECT_EQ(tabs->GetItemAt(2)->GetName(), u"NeedntRepairListLayout");
    auto* edit = ui.FindAs<kit::Edit>(u"SearchEdit");
    EXPECT_EQ(edit->GetPlaceholder(), u"搜索全部应用");
    // The search edit's limit of 20 characters comes from the layout.
    EXPECT_EQ(edit->GetMaxChar(), 20);
}

// The guide is opened with the main window as its owner, yet its font 2 is 24 pixels while the
// main window's font 2 is 26, which shows font tables belong to each window's paint manager rather
// than being shared.
TEST(KitLayouts, FontsAreDeclaredPerWindow) {
    KitTestWorld world;
    RecordingWindow main(u"quillohelper.xml");
    ASSERT_TRUE(main.Open());
    RecordingWindow guide(u"no_device_guide_dlg.xml");
    ASSERT_TRUE(guide.Open(&main));
    EXPECT_EQ(main.GetPaintManager().GetFont(0).pixelSize, 12);
    EXPECT_EQ(main.GetPaintManager().GetFont(1).pixelSize, 16);
    EXPECT_EQ(main.GetPaintManager().GetFont(2).pixelSize, 26);
    EXPECT_EQ(main.GetPaintManager().GetFont(2).family, "微软雅黑");
    EXPECT_EQ(guide.GetPaintManager().GetFont(2).pixelSize, 24);
}

// A picture missing from the package leaves the control without it; nothing else changes.
TEST(KitLayouts, LayoutNamingAMissingImageStillLoadsAndWorks) {
    // The process id in the folder name keeps concurrent runs from writing into the same temporary
    // folder.
    auto folder = std::filesystem::temp_directory_path() /
                  ("quillo-kit-missing-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The written layout names a background image and a button image that do not exist in the
    // folder.
    std::ofstream(folder / "missing.xml") << R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="200,100">
  <Container bkimage="no_such_background.png" bkcolor="#FF102030">
    <Button name="go" float="true" pos="10,10,90,40" normalimage="file='no_such.png' source='0,0,9,9'"/>
  </Container>
</Window>
)";
    {
        // This block destroys the world and window before remove_all deletes the folder they
        // loaded from.
        KitTestWorld world;
        // Skin lookups are pointed at the temporary folder, so missing.xml and its image names are
        // resolved there.
        kit::SkinResources::Instance().UseFolder(folder.string());
        RecordingWindow window(u"missing.xml", 0);
        ASSERT_TRUE(window.Open());
        // The button still takes the click and sends exactly one click notification, although its
        // image is missing.
        EXPECT_TRUE(world.automation.Click(u"go"));
        EXPECT_EQ(window.notifications, (std::vector<Notification>{{u"click", u"go"}}));
        cairo_surface_t* frame = world.desktop.Compose();
        unsigned char* pixel = cairo_image_surface_get_data(frame);
        // bkcolor #FF102030 means alpha FF, red 10, green 20, blue 30. Byte 0 holding 0x30 and
        // byte 2 holding 0x10 at the first pixel match a little-endian 32-bit ARGB layout, with
        // blue first and red third.
        EXPECT_EQ(pixel[0], 0x30);  // the background colour shows where the picture would be
        EXPECT_EQ(pixel[2], 0x10);
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
