// The modal dialogs over a main window, on the headless desktop: the result of each closing
// button, the shadow that follows a dragged dialog, and the guide's copy button.
#include "ui/CDialogWnd.h"

#include <gtest/gtest.h>

#include "kit/Automation.h"
#include "kit/Desktop.h"
#include "kit/WindowImplBase.h"
#include "skin/SkinPackage.h"
#include "ui/CShadowWndEx.h"
#include "ui/NoDeviceGuideDlg.h"

namespace {

// An owner like the main window, with the main layout.
class OwnerWindow : public kit::WindowImplBase {
public:
    // The owner loads the main layout from the skin resource, with no folder.
    std::u16string_view GetWindowClassName() const override { return u"Owner"; }
    std::u16string GetSkinFolder() override { return u""; }
    std::u16string GetSkinFile() override { return u"quillohelper.xml"; }
    int GetResourceID() const override { return kSkinResourceId; }
};

class DialogTest : public testing::Test {
protected:
    static void SetUpTestSuite() { RegisterSkinResource(); }

    void SetUp() override {
        // A visible 980×710 popup created before each test and destroyed after it, so every dialog
        // has an owner.
        owner_.Create(nullptr, u"owner", WS_POPUP | WS_VISIBLE, 0, 0, 0, 980, 710);
    }
    void TearDown() override { owner_.DestroyWindow(); }

    // Shows the dialog modally and clicks `button` once it is up.
    int RunAndClick(CDialogWnd* dialog, const char16_t* button) {
        // Queues the click to run once the button is shown, since the modal call below does not
        // return until the dialog closes.
        desktop_.When([this, button] { return ui_.IsShown(button); },
                      [this, button] { ui_.Click(button); });
        return CDialogWnd::RunModal(dialog, owner_);
    }

    // Finds the first shadow window on the desktop, or null once none is left.
    CShadowWndEx* Shadow() const {
        for (kit::Window* window : desktop_.Windows()) {
            if (auto* shadow = dynamic_cast<CShadowWndEx*>(window); shadow != nullptr) {
                return shadow;
            }
        }
        return nullptr;
    }

    // Declared in this order because members are built in declaration order: the desktop uses the
    // loop, and the automation uses the desktop.
    MessageLoop loop_;
    kit::Desktop desktop_{loop_, kit::Desktop::BackendKind::Headless};
    kit::Automation ui_{desktop_};
    OwnerWindow owner_;
};

TEST_F(DialogTest, ClosingButtonsGiveTheirResults) {
    const struct {
        const char16_t* layout;
        const char16_t* button;
        int result;
    } cases[] = {
        {u"quit_confirm_dlg.xml", u"okbtn", CDialogWnd::kResultOk},
        {u"quit_confirm_dlg.xml", u"cancelbtn", CDialogWnd::kResultCancel},
        {u"quit_confirm_dlg.xml", u"closebtn", CDialogWnd::kResultCancel},
        {u"onekey_repair_tip_dlg.xml", u"okbtn", CDialogWnd::kResultOk},
        {u"disconnnect_tip_dlg.xml", u"okbtn", CDialogWnd::kResultOk},
    };
    for (const auto& test : cases) {
        // Labels the case with the button name's first five characters, which every name here has.
        SCOPED_TRACE(std::string(test.button, test.button + 5));
        EXPECT_EQ(RunAndClick(new CDialogWnd(test.layout), test.button), test.result);
        // The owner must be enabled again once the modal dialog is gone.
        EXPECT_TRUE(owner_.IsWindowEnabled());
        // The shadow may close after the dialog, so this waits up to 5 s before checking it is
        // gone.
        ui_.RunUntil([this] { return Shadow() == nullptr; }, 5000);
        EXPECT_EQ(Shadow(), nullptr) << "the shadow outlived its dialog";
    }
}

TEST_F(DialogTest, EnterConfirmsAndEscapeCloses) {
    const struct {
        const char16_t* layout;
        int key;
        int result;
    } cases[] = {
        {u"quit_confirm_dlg.xml", VK_RETURN, CDialogWnd::kResultOk},
        {u"quit_confirm_dlg.xml", VK_ESCAPE, CDialogWnd::kResultCancel},
        {u"onekey_repair_tip_dlg.xml", VK_RETURN, CDialogWnd::kResultOk},
        {u"onekey_repair_tip_dlg.xml", VK_ESCAPE, CDialogWnd::kResultCancel},
        {u"disconnnect_tip_dlg.xml", VK_ESCAPE, CDialogWnd::kResultCancel},
        {u"no_device_guide_dlg.xml", VK_RETURN, CDialogWnd::kResultCancel},
    };
    // Enter confirms and Escape cancels; on the guide dialog, Enter also gives cancel.
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.layout, test.layout + 8) + " " + std::to_string(test.key));
        desktop_.When([this] { return ui_.IsShown(u"closebtn"); },
                      [this, &test] { ui_.PressKey(test.key); });
        EXPECT_EQ(CDialogWnd::RunModal(new CDialogWnd(test.layout), owner_), test.result);
    }
    // Tab to the cancelling button: Enter presses it rather than the confirming one.
    desktop_.When([this] { return ui_.IsShown(u"cancelbtn"); },
                  [this] {
                      // Three tabs move the focus to the cancelling button, so the Enter that
                      // follows presses it.
                      for (int i = 0; i < 3; ++i) {
                          ui_.PressKey(VK_TAB);
                      }
                      ui_.PressKey(VK_RETURN);
                  });
    EXPECT_EQ(CDialogWnd::RunModal(new CDialogWnd(u"quit_confirm_dlg.xml"), owner_),
              CDialogWnd::kResultCancel);
}

TEST_F(DialogTest, ShadowFollowsADraggedDialog) {
    kit::Rect before, after, shadow;
    desktop_.When([this] { return ui_.IsShown(u"okbtn"); },
                  [&] {
                      kit::Window* dialog = desktop_.GetActive();
                      before = dialog->GetWindowRect();
                      // Press on the title row (not a button), move, release.
                      kit::Point grab{before.left + 60, before.top + 15};
                      desktop_.MouseDown(grab);
                      // A 40, 25 move must move the dialog by exactly that amount.
                      desktop_.MouseMove({grab.x + 40, grab.y + 25});
                      desktop_.MouseUp({grab.x + 40, grab.y + 25});
                      after = dialog->GetWindowRect();
                      shadow = Shadow()->GetWindowRect();
                      ui_.Click(u"okbtn");
                  });
    CDialogWnd::RunModal(new CDialogWnd(u"quit_confirm_dlg.xml"), owner_);
    EXPECT_EQ(after.left, before.left + 40);
    EXPECT_EQ(after.top, before.top + 25);
    // The shadow extends 6 px beyond each edge, so it starts 6 px up and left and is 12 px wider
    // and taller than the dialog.
    EXPECT_EQ(shadow.left, after.left - 6);
    EXPECT_EQ(shadow.top, after.top - 6);
    EXPECT_EQ(shadow.Width(), after.Width() + 12);
    EXPECT_EQ(shadow.Height(), after.Height() + 12);
}

TEST_F(DialogTest, GuideCopiesTheNumberAndShowsItsBubble) {
    // Both flags start opposite to what is expected, so the checks pass only if the callback set
    // them.
    bool bubbleBefore = true, bubbleAfterCopy = false;
    desktop_.When([this] { return ui_.IsShown(u"click_copy_qq_btn"); },
                  [&] {
                      bubbleBefore = ui_.IsShown(u"copy_qq_num_tip");
                      // Clicking twice still leaves the bubble shown afterwards.
                      ui_.Click(u"click_copy_qq_btn");
                      ui_.Click(u"click_copy_qq_btn");
                      bubbleAfterCopy = ui_.IsShown(u"copy_qq_num_tip");
                      ui_.Click(u"closebtn");
                  });
    // The guide is closed with its close button, which gives cancel.
    EXPECT_EQ(CDialogWnd::RunModal(new NoDeviceGuideDlg, owner_), CDialogWnd::kResultCancel);
    EXPECT_FALSE(bubbleBefore);
    EXPECT_TRUE(bubbleAfterCopy);
    // The copy puts this number on the desktop's clipboard.
    EXPECT_EQ(desktop_.GetClipboardText(), u"731905246");
}

}  // namespace
