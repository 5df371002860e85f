// A modal dialog returns the code of the button that closed it, keeps the UI thread handling
// messages from other threads while it runs, and makes its owner refuse input.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "KitTestWorld.h"

namespace {

constexpr uint32_t kWorkerMessage = WM_USER + 101;

// The main window: answers a message from other threads with its parameter plus one.
class OwnerWindow : public RecordingWindow {
public:
    OwnerWindow() : RecordingWindow(u"quillohelper.xml") {}
    LRESULT HandleMessage(uint32_t message, WPARAM wParam, LPARAM lParam) override {
        if (message == kWorkerMessage) {
            ++workerMessages;
            return static_cast<LRESULT>(wParam) + 1;
        }
        return RecordingWindow::HandleMessage(message, wParam, lParam);
    }
    int workerMessages = 0;
};

// A dialog that owns itself, closed by its buttons with 1 (okbtn) or 2 (closebtn, cancelbtn).
class SelfDeletingDialog : public kit::LayoutWindow {
public:
    SelfDeletingDialog(std::u16string layout, bool& destroyed)
        : LayoutWindow(std::move(layout), kSkinResourceId), destroyed_(destroyed) {
        OnNotify([this](kit::TNotifyUI& msg) {
            if (msg.sType != u"click") {
                return;
            }
            if (msg.pSender->GetName() == u"okbtn") {
                Close(1);
            } else if (msg.pSender->GetName() == u"closebtn" ||
                       msg.pSender->GetName() == u"cancelbtn") {
                Close(2);
            }
        });
    }
    ~SelfDeletingDialog() override { destroyed_ = true; }
    void OnFinalMessage(kit::Window* window) override {
        LayoutWindow::OnFinalMessage(window);
        delete this;
    }

private:
    bool& destroyed_;
};

TEST(KitModal, DialogReturnsTheCodeOfItsButtonWhileTheLoopServesOtherThreads) {
    struct Case {
        const char16_t* button;
        int result;
    };
    const Case cases[] = {{u"okbtn", 1}, {u"cancelbtn", 2}, {u"closebtn", 2}};
    for (const Case& test : cases) {
        KitTestWorld world;
        kit::Automation& ui = world.automation;
        OwnerWindow main;
        ASSERT_TRUE(main.Open());
        bool destroyed = false;
        auto* dialog = new SelfDeletingDialog(u"quit_confirm_dlg.xml", destroyed);
        ASSERT_TRUE(
            dialog->Create(&main, u"CDialogWnd", WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, 630, 420));
        EXPECT_EQ(dialog->GetClientSize().cx, 360);  // the layout's own size
        dialog->CenterWindow();
        EXPECT_EQ(dialog->GetWindowRect().left, (980 - 360) / 2);

        std::atomic<bool> workerDone{false};
        std::vector<LRESULT> answers;
        std::thread worker;
        world.desktop.When([&] { return dialog->IsWindowVisible(); },
                           [&] {
                               EXPECT_FALSE(main.IsWindowEnabled());
                               ui.Click(u"click_here_btn");  // refused by the disabled owner
                               ui.PressKey(VK_RETURN);
                               worker = std::thread([&] {
                                   for (WPARAM i = 0; i < 3; ++i) {
                                       answers.push_back(main.SendMessage(kWorkerMessage, i));
                                   }
                                   workerDone = true;
                               });
                           });
        world.desktop.When([&] { return workerDone.load(); },
                           [&] { EXPECT_TRUE(ui.Click(test.button)); });
        int result = dialog->ShowModal();
        worker.join();

        EXPECT_EQ(result, test.result);
        EXPECT_TRUE(destroyed);
        EXPECT_EQ(main.workerMessages, 3);
        EXPECT_EQ(answers, (std::vector<LRESULT>{1, 2, 3}));
        EXPECT_TRUE(main.notifications.empty());
        EXPECT_TRUE(main.IsWindowEnabled());
        ui.Click(u"click_here_btn");
        EXPECT_EQ(main.notifications, (std::vector<Notification>{{u"click", u"click_here_btn"}}));
    }
}

// Long enough that no stall of a busy machine ends it between two statements.
constexpr int kFadeMs = 20000;

// A dialog that fades itself in and out when shown and hidden.
class FadingDialog : public RecordingWindow {
public:
    FadingDialog() : RecordingWindow(u"disconnnect_tip_dlg.xml") {}
    LRESULT HandleMessage(uint32_t message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_SHOWWINDOW) {
            AnimateFade(wParam != 0, kFadeMs);
            return 0;
        }
        return RecordingWindow::HandleMessage(message, wParam, lParam);
    }
};

// Showing fades in; hiding hides at once while a picture of the dialog fades out.
TEST(KitModal, DialogFadesInAndOut) {
    KitTestWorld world;
    OwnerWindow main;
    ASSERT_TRUE(main.Open());
    FadingDialog dialog;
    ASSERT_TRUE(dialog.Create(&main, u"CDialogWnd", WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, 0, 0));
    dialog.CenterWindow();
    dialog.ShowWindow(true, true);
    EXPECT_TRUE(dialog.IsWindowVisible());
    EXPECT_TRUE(world.desktop.IsAnimating());
    EXPECT_LT(dialog.GetOpacity(), 0.5);
    dialog.ShowWindow(false, false);
    EXPECT_FALSE(dialog.IsWindowVisible());
    EXPECT_TRUE(world.desktop.IsAnimating());  // the picture fading out
    world.desktop.Compose();
    dialog.ShowWindow(true, true);
    EXPECT_TRUE(dialog.IsWindowVisible());
}

}  // namespace
