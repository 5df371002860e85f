// What every kit test needs: a UI loop on the test's thread, a headless desktop with the skin
// package registered, automation, and a window that records what it is told.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "common/CodePage.h"
#include "kit/Automation.h"
#include "kit/Desktop.h"
#include "kit/LayoutWindow.h"
#include "skin/SkinPackage.h"

struct Notification {
    std::u16string type;
    std::u16string sender;
};

// A layout window that keeps every notification with the sender's name at that moment.
class RecordingWindow : public kit::LayoutWindow {
public:
    explicit RecordingWindow(std::u16string layout, int resourceId = kSkinResourceId)
        : LayoutWindow(std::move(layout), resourceId) {
        OnNotify([this](kit::TNotifyUI& msg) {
            notifications.push_back({msg.sType, msg.pSender->GetName()});
        });
    }

    bool Open(kit::Window* owner = nullptr) {
        return Create(owner, GetSkinFile(), WS_POPUP | WS_VISIBLE, 0, 0, 0, 0, 0);
    }

    std::vector<Notification> notifications;
};

// A dialog that fades in when shown, as the application's dialogs do.
class FadingDialog : public RecordingWindow {
public:
    static constexpr int kFadeMs = 300;
    FadingDialog() : RecordingWindow(u"quit_confirm_dlg.xml") {}
    LRESULT HandleMessage(uint32_t message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_SHOWWINDOW && wParam != 0) {
            AnimateFade(true, kFadeMs);
            return 0;
        }
        return RecordingWindow::HandleMessage(message, wParam, lParam);
    }
};

struct KitTestWorld {
    KitTestWorld() { RegisterSkinResource(); }

    MessageLoop loop;
    kit::Desktop desktop{loop, kit::Desktop::BackendKind::Headless};
    kit::Automation automation{desktop};
};

inline bool operator==(const Notification& a, const Notification& b) {
    return a.type == b.type && a.sender == b.sender;
}

inline void PrintTo(const Notification& notification, std::ostream* out) {
    *out << WideToCodePage(notification.type, CP_UTF8) << " from "
         << WideToCodePage(notification.sender, CP_UTF8);
}
