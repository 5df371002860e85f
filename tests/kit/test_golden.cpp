// Each layout, and the main window with a dialog over it, renders like its reviewed golden
// picture (tests/fixtures/kit/).
#include <gtest/gtest.h>

#include <filesystem>

#include "GoldenPicture.h"
#include "KitTestWorld.h"
#include "kit/CheckBox.h"
#include "kit/PaintManager.h"
#include "kit/Progress.h"

namespace {

void CheckAgainstGolden(kit::Desktop& desktop, const std::string& name) {
    golden_picture::ExpectLooksLike(
        desktop, std::filesystem::path(QUILLO_SOURCE_DIR) / "tests/fixtures/kit" / (name + ".png"));
}

TEST(KitGolden, EveryLayoutLooksAsReviewed) {
    const char* layouts[] = {"quillohelper",        "no_device_page",        "appitem",
                             "quit_confirm_dlg",    "onekey_repair_tip_dlg", "disconnnect_tip_dlg",
                             "no_device_guide_dlg", "device_disconnect_dlg"};
    for (const char* layout : layouts) {
        KitTestWorld world;
        RecordingWindow window(CodePageToWide(std::string(layout) + ".xml", CP_UTF8));
        ASSERT_TRUE(window.Open());
        CheckAgainstGolden(world.desktop, layout);
    }
}

// A busy row: ticked and disabled check box, badge, texts, half-full progress bar.
TEST(KitGolden, BusyRowLooksAsReviewed) {
    KitTestWorld world;
    kit::Automation& ui = world.automation;
    RecordingWindow row(u"appitem.xml");
    ASSERT_TRUE(row.Open());
    row.SetWindowSize(980, 60);
    ui.Find(u"AppItemName")->SetText(u"备忘录记事本专业版");
    ui.Find(u"AppItemVer")->SetText(u"V1.9 → V1.10");
    ui.Find(u"AppItemSize")->SetText(u"56.20 MB");
    ui.Find(u"AppItemStatus")->SetText(u"下载安装包(45%)");
    ui.FindAs<kit::Progress>(u"AppItemProgress")->SetValue(45);
    auto* box = ui.FindAs<kit::CheckBox>(u"AppItemCheckbox");
    box->SetCheck(true, false);
    box->SetSelectedImage(u"file='checkbox.png' dest='0,0,20,20' source='80,0,100,20'");
    box->SetEnabled(false);
    auto* button = ui.FindAs<kit::Button>(u"AppItemRepairBtn");
    button->SetNormalImage(u"file='pause_btn.png' dest='0,0,90,28' source='0,0,90,28'");
    CheckAgainstGolden(world.desktop, "appitem_busy");
}

// The device page asking the person to act: its main line and the explanation under it.
TEST(KitGolden, DevicePageWithAHintLooksAsReviewed) {
    KitTestWorld world;
    RecordingWindow page(u"no_device_page.xml");
    ASSERT_TRUE(page.Open());
    world.automation.Find(u"device_connect_tip")->SetText(u"请在设备上点击“信任”");
    world.automation.Find(u"device_connect_hint")
        ->SetText(u"设备上会询问“要信任此电脑吗？”，点击“信任”后将自动继续读取");
    CheckAgainstGolden(world.desktop, "no_device_page_hint");
}

// A drop shadow behind a dialog: a window that only draws the nine-part shadow picture.
class ShadowWindow : public kit::Window {
public:
    ShadowWindow() {
        auto picture = std::make_unique<kit::Control>();
        picture->SetBkImage(u"file='dlgbkshadow.png' corner='40,8,8,8'");
        manager_.Init(this);
        manager_.AttachDialog(std::move(picture));
    }
    std::u16string_view GetWindowClassName() const override { return u"UIShadow"; }

private:
    kit::PaintManager manager_;
};

// The list page with rows, and a dialog composited over the disabled main window.
TEST(KitGolden, MainWindowWithDialogLooksAsReviewed) {
    KitTestWorld world;
    kit::Automation& ui = world.automation;
    RecordingWindow main(u"quillohelper.xml");
    ASSERT_TRUE(main.Open());
    ui.Find(u"no_device_page")->SetVisible(false);
    ui.Find(u"main_device_page")->SetVisible(true);
    ui.Find(u"no_recommend_app_page")->SetVisible(true);
    ShadowWindow shadow;
    ASSERT_TRUE(shadow.Create(&main, u"", WS_POPUP | WS_VISIBLE, WS_EX_LAYERED, 0, 0, 0, 0));
    RecordingWindow dialog(u"onekey_repair_tip_dlg.xml");
    ASSERT_TRUE(dialog.Open(&main));
    dialog.CenterWindow();
    kit::Rect around = dialog.GetWindowRect();
    shadow.MoveWindow(around.left - 6, around.top - 6, around.Width() + 12, around.Height() + 12);
    dialog.SetRoundCorner(3);
    main.EnableWindow(false);
    CheckAgainstGolden(world.desktop, "quillohelper_with_dialog");
}

}  // namespace
