/*
 * Base for the app's popup dialogs. Create first makes a separate layered shadow window, larger
 * than the dialog by twice the shadow size on each axis, and then the dialog itself. OnCreate
 * builds the controls from the layout file and applies the texts queued by SetControlText.
 * HandleMessage keeps the shadow in step as the dialog moves, resizes, shows, hides and closes,
 * lets caption areas drag the window, and sends unused Escape and Enter presses to buttons; Notify
 * turns clicks on buttons with standard names into close results or window commands. The window
 * deletes itself in OnFinalMessage.
 */
#include "ui/CDialogWnd.h"

#include "kit/Button.h"
#include "kit/DialogBuilder.h"
#include "ui/CShadowWndEx.h"

namespace {

constexpr int kFadeMs = 300;
constexpr int kCornerRadius = 3;
constexpr int kCreateWidth = 630;
constexpr int kCreateHeight = 420;

// Controls of these classes take clicks, so a caption area under them is not treated as a drag
// handle.
bool IsPressable(const kit::Control* control) {
    if (control == nullptr) {
        return false;
    }
    std::u16string_view kind = control->GetClass();
    return kind == u"Button" || kind == u"Option" || kind == u"Text";
}

}  // namespace

CDialogWnd::CDialogWnd(std::u16string layoutFile) : layoutFile_(std::move(layoutFile)) {}

// The dialog deletes itself once its window is gone, so dialog must not be used after this
// returns.
int CDialogWnd::RunModal(CDialogWnd* dialog, kit::Window& owner) {
    dialog->Create(&owner, u"CDialogWnd", WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, kCreateWidth,
                   kCreateHeight);
    dialog->CenterWindow();
    return dialog->ShowModal();
}

bool CDialogWnd::Create(kit::Window* owner, std::u16string_view title, uint32_t style,
                        uint32_t exStyle, int x, int y, int cx, int cy) {
    // The shadow is made once and sits behind the dialog. Example: the 630-wide dialog gets a
    // shadow 630 + 2 × kShadowSize wide.
    if (shadow_ == nullptr) {
        shadow_ = new CShadowWndEx;
        shadow_->SetImage(u"dlgbkshadow.png");
        int grow = 2 * CShadowWndEx::kShadowSize;
        shadow_->Create(owner, u"", WS_POPUP | WS_CLIPSIBLINGS, WS_EX_LAYERED | WS_EX_TOOLWINDOW, x,
                        y, cx + grow, cy + grow);
    }
    // Tool-window style is always added, whatever exStyle the caller gives.
    return kit::Window::Create(owner, title, style, exStyle | WS_EX_TOOLWINDOW, x, y, cx, cy);
}

void CDialogWnd::ShowWindow(bool show, bool takeFocus) {
    if (shadow_ != nullptr) {
        shadow_->ShowWindow(show, false);
    }
    kit::Window::ShowWindow(show, takeFocus);
}

void CDialogWnd::SetControlText(std::u16string name, std::u16string text) {
    // Queued texts are applied only in OnCreate, so calls must come before the window is created.
    texts_.emplace_back(std::move(name), std::move(text));
}

LRESULT CDialogWnd::OnCreate() {
    paintManager_.Init(this);
    std::unique_ptr<kit::Control> root = kit::DialogBuilder().Create(
        std::string(layoutFile_.begin(), layoutFile_.end()), paintManager_);
    if (root != nullptr) {
        paintManager_.AttachDialog(std::move(root));
    }
    // Queued texts whose control name is not in the layout are skipped.
    for (const auto& [name, text] : texts_) {
        if (kit::Control* control = paintManager_.FindControl(name); control != nullptr) {
            control->SetText(text);
        }
    }
    paintManager_.AddNotifier(this);
    SetRoundCorner(kCornerRadius);
    return 0;
}

void CDialogWnd::OnMove() {
    // Keeps the shadow kShadowSize up and to the left of the dialog, so it pads every side
    // equally.
    if (shadow_ != nullptr) {
        const kit::Rect& rect = GetWindowRect();
        shadow_->SetWindowPos(rect.left - CShadowWndEx::kShadowSize,
                              rect.top - CShadowWndEx::kShadowSize);
    }
}

void CDialogWnd::OnSize() {
    if (shadow_ != nullptr) {
        kit::Size size = GetClientSize();
        shadow_->SetWindowSize(size.cx + 2 * CShadowWndEx::kShadowSize,
                               size.cy + 2 * CShadowWndEx::kShadowSize);
    }
}

LRESULT CDialogWnd::OnNcHitTest(LPARAM point) {
    kit::Point client = ScreenToClient({PointParamX(point), PointParamY(point)});
    // Caption areas drag the window unless a button, option or text control is under the pointer.
    if (paintManager_.IsInCaption(client) && !IsPressable(paintManager_.FindControl(client))) {
        return HTCAPTION;
    }
    return HTCLIENT;
}

LRESULT CDialogWnd::HandleMessage(uint32_t message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            return OnCreate();
        case WM_MOVE:
            OnMove();
            break;
        case WM_SIZE:
            OnSize();
            break;
        case WM_KILLFOCUS:
            // When focus moves to the shadow, as wParam names it, the dialog takes it back.
            if (shadow_ != nullptr && wParam == reinterpret_cast<WPARAM>(shadow_)) {
                SetFocus();
            }
            return 0;
        case WM_CLOSE:
            // The shadow is hidden before the fade, then closed, and the pointer is cleared so
            // later messages skip it.
            if (shadow_ != nullptr) {
                shadow_->ShowWindow(false, false);
                AnimateFade(false, kFadeMs);
                shadow_->Close(1);
                shadow_ = nullptr;
            }
            break;
        case WM_SHOWWINDOW:
            // Showing fades the dialog in before the shadow appears; hiding removes the shadow
            // first, then fades out.
            if (wParam != 0) {
                AnimateFade(true, kFadeMs);
                if (shadow_ != nullptr) {
                    shadow_->ShowWindow(true, false);
                }
            } else {
                if (shadow_ != nullptr) {
                    shadow_->ShowWindow(false, false);
                }
                AnimateFade(false, kFadeMs);
            }
            return 0;
        case WM_NCHITTEST:
            return OnNcHitTest(lParam);
        case WM_MOUSEWHEEL:
            // Wheel messages are dropped here rather than passed to the paint manager.
            return 0;
        default: {
            LRESULT result = 0;
            // Controls see a message first; only a key they leave unhandled reaches OnKey.
            if (paintManager_.MessageHandler(message, wParam, lParam, result)) {
                return result;
            }
            if (message == WM_KEYDOWN && OnKey(static_cast<int>(wParam))) {
                return 0;
            }
            break;
        }
    }
    return kit::Window::HandleMessage(message, wParam, lParam);
}

// Keys no focused control used: Escape is the dialog's ✕, Enter its default button (the
// confirming one, or ✕ where there is nothing to confirm).
bool CDialogWnd::OnKey(int key) {
    static constexpr const char16_t* kCancelling[] = {u"closebtn", u"cancelbtn"};
    static constexpr const char16_t* kConfirming[] = {u"okbtn", u"closebtn"};
    if (key != VK_ESCAPE && key != VK_RETURN) {
        return false;
    }
    // Escape tries closebtn, then cancelbtn; Enter tries okbtn, then closebtn. The first one
    // enabled and on screen is pressed.
    for (const char16_t* name : key == VK_ESCAPE ? kCancelling : kConfirming) {
        auto* button = dynamic_cast<kit::Button*>(paintManager_.FindControl(name));
        if (button != nullptr && button->IsEnabled() && button->IsShownOnScreen()) {
            button->Activate();
            return true;
        }
    }
    return false;
}

void CDialogWnd::OnFinalMessage(kit::Window*) {
    // Nothing may touch the dialog after this.
    delete this;
}

void CDialogWnd::Notify(kit::TNotifyUI& msg) {
    if (msg.sType != u"click" || msg.pSender == nullptr) {
        return;
    }
    const std::u16string& name = msg.pSender->GetName();
    // Both close and cancel give kResultCancel, the same result as Escape through OnKey.
    if (name == u"closebtn" || name == u"cancelbtn") {
        Close(kResultCancel);
    } else if (name == u"okbtn") {
        Close(kResultOk);
    } else if (name == u"minbtn") {
        SendMessage(WM_SYSCOMMAND, SC_MINIMIZE);
    } else if (name == u"maxbtn") {
        SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE);
    } else if (name == u"restorebtn") {
        SendMessage(WM_SYSCOMMAND, SC_RESTORE);
    } else if (name == u"hidebtn") {
        ShowWindow(false);
    }
}
