/*
 * A window kept by the Desktop rather than by a windowing system, receiving messages on its
 * thread's MessageLoop. Create registers it and sends WM_CREATE; changes of visibility and
 * geometry are reported to the Desktop through WindowChanged and announced to the handler as
 * WM_SHOWWINDOW, WM_MOVE and WM_SIZE. Closing posts WM_CLOSE, whose default schedules destruction;
 * DestroyWindow takes down owned windows first, ends a modal loop run on this window, then calls
 * OnFinalMessage, which may delete the object. For the host window, minimizing and centering go to
 * the backend, and its position is pinned at the origin.
 */
#include "kit/Window.h"

#include <algorithm>

#include "kit/Desktop.h"
#include "kit/PaintManager.h"
#include "platform/Ticks.h"

namespace kit {

Window::Window() : MessageTarget(Desktop::Current().Loop()) {}

// DestroyWindow already unregisters and clears created_, so this only covers a window destroyed
// without it.
Window::~Window() {
    if (created_) {
        Desktop::Current().Unregister(this);
    }
}

LRESULT Window::HandleMessage(uint32_t message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(message, wParam, lParam);
}

void Window::OnFinalMessage(Window*) {}

LRESULT Window::DefWindowProc(uint32_t message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_CLOSE:
            // Destroyed once the current message is done, so handlers up the stack never run
            // on a destroyed window.
            closeResult_ = static_cast<int>(wParam);
            if (visible_) {
                visible_ = false;
                Desktop::Current().WindowChanged(this);
            }
            Desktop::Current().ScheduleDestroy(this);
            return 0;
        case WM_SYSCOMMAND:
            // The host is minimized by the backend; any other window is only hidden.
            if (wParam == SC_MINIMIZE) {
                if (Desktop::Current().Host() == this) {
                    Desktop::Current().GetBackend().MinimizeHost();
                } else {
                    ShowWindow(false, false);
                }
            } else if (wParam == SC_RESTORE) {
                ShowWindow(true, true);
            } else if (wParam == SC_CLOSE) {
                // Routed through WM_CLOSE so that a subclass's WM_CLOSE handling also applies to
                // the system close command.
                return SendMessage(WM_CLOSE);
            }
            return 0;
        case WM_NCHITTEST:
            return HTCLIENT;
        case WM_MOUSEACTIVATE:
            return MA_ACTIVATE;
        default:
            return 0;
    }
}

bool Window::Create(Window* owner, std::u16string_view title, uint32_t style, uint32_t exStyle,
                    int x, int y, int cx, int cy) {
    if (created_) {
        return false;
    }
    owner_ = owner;
    title_ = title;
    style_ = style;
    exStyle_ = exStyle;
    rect_ = {x, y, x + cx, y + cy};
    // Set and registered before WM_CREATE so that the handler works on a registered window, and so
    // that DestroyWindow after a -1 result actually unregisters it.
    created_ = true;
    Desktop::Current().Register(this);
    if (HandleMessage(WM_CREATE, 0, 0) == -1) {
        DestroyWindow();
        return false;
    }
    if (style & WS_VISIBLE) {
        ShowWindow(true, true);
    }
    return true;
}

void Window::ShowWindow(bool show, bool takeFocus) {
    if (!created_) {
        return;
    }
    if (visible_ != show) {
        // Told first, so that a handler can animate the change itself (AnimateFade).
        HandleMessage(WM_SHOWWINDOW, show ? 1 : 0, 0);
        // Checked again because the WM_SHOWWINDOW handler may have destroyed the window or already
        // changed visible_ itself.
        if (created_ && visible_ != show) {
            visible_ = show;
            Desktop::Current().WindowChanged(this);
        }
    }
    if (show && takeFocus) {
        SetFocus();
    }
}

int Window::ShowModal() {
    if (!created_) {
        return -1;
    }
    // Copied before the loop: closing ends in OnFinalMessage, which may delete this, so after a
    // completed loop only locals are used.
    Window* owner = owner_;
    if (owner != nullptr) {
        owner->EnableWindow(false);
    }
    // The state lives on this stack frame; DestroyWindow ends the loop by writing the close result
    // and done through modal_.
    ModalState state;
    modal_ = &state;
    ShowWindow(true, true);
    Loop().RunUntil([&state] { return state.done; });
    if (!state.done) {
        modal_ = nullptr;  // the loop was ended from outside; the window lives on
    }
    Desktop& desktop = Desktop::Current();
    // The owner may have been destroyed while the loop ran, so it is looked up before being
    // enabled again.
    if (owner != nullptr && desktop.Contains(owner)) {
        owner->EnableWindow(true);
        if (state.done && owner->IsWindowVisible()) {
            owner->SetFocus();
        }
    }
    return state.result;
}

void Window::Close(int result) {
    // Posted rather than sent, so the close happens after the current handler has returned.
    PostMessage(WM_CLOSE, static_cast<WPARAM>(result));
}

void Window::DestroyWindow() {
    if (!created_) {
        return;
    }
    Desktop& desktop = Desktop::Current();
    std::vector<Window*> owned;
    // Owned windows are collected first because destroying one unregisters it and changes the
    // desktop's list; each is checked again since destroying one may already have destroyed
    // another.
    for (Window* window : desktop.Windows()) {
        if (window->owner_ == this) {
            owned.push_back(window);
        }
    }
    for (Window* window : owned) {
        if (desktop.Contains(window)) {
            window->DestroyWindow();
        }
    }
    HandleMessage(WM_DESTROY, 0, 0);
    created_ = false;
    visible_ = false;
    desktop.Unregister(this);
    if (modal_ != nullptr) {
        // Hands the code given with WM_CLOSE to the ShowModal call waiting on this window.
        modal_->result = closeResult_;
        modal_->done = true;
        modal_ = nullptr;
    }
    OnFinalMessage(this);  // may delete this
}

void Window::CenterWindow() {
    Desktop& desktop = Desktop::Current();
    if (desktop.Host() == this) {
        desktop.GetBackend().CenterHost();
        return;
    }
    // Centered over the owner, else over the host, else over an empty rect at the origin. Example:
    // area 0,0-800,600 and a 200x100 window give a position of 300,250.
    Rect area = owner_ != nullptr           ? owner_->GetWindowRect()
                : desktop.Host() != nullptr ? desktop.Host()->GetWindowRect()
                                            : Rect{};
    SetWindowPos(area.left + (area.Width() - rect_.Width()) / 2,
                 area.top + (area.Height() - rect_.Height()) / 2);
}

void Window::MoveWindow(int x, int y, int cx, int cy) {
    if (created_ && Desktop::Current().Host() == this) {
        x = y = 0;  // the host's client area defines desktop coordinates
    }
    Rect old = rect_;
    rect_ = {x, y, x + cx, y + cy};
    // Before creation only the rect is stored; no notification is sent.
    if (!created_) {
        return;
    }
    Desktop::Current().WindowChanged(this);
    if (old.left != rect_.left || old.top != rect_.top) {
        HandleMessage(WM_MOVE, 0, MakePointParam(rect_.left, rect_.top));
    }
    if (old.Width() != cx || old.Height() != cy) {
        HandleMessage(WM_SIZE, 0, MakePointParam(cx, cy));
    }
}

void Window::SetWindowPos(int x, int y) {
    MoveWindow(x, y, rect_.Width(), rect_.Height());
}

void Window::SetWindowSize(int cx, int cy) {
    MoveWindow(rect_.left, rect_.top, cx, cy);
}

double Window::GetOpacity() const {
    if (!IsFading()) {
        return opacity_;
    }
    // During a fade-in the opacity grows with the elapsed fraction: opacity 1.0, fadeMs_ 200 and
    // 50 ms elapsed give 0.25.
    return opacity_ * static_cast<double>(GetTickCount() - fadeStart_) / fadeMs_;
}

void Window::SetOpacity(double opacity) {
    opacity_ = std::clamp(opacity, 0.0, 1.0);
    Desktop::Current().Invalidate();
}

void Window::AnimateFade(bool show, int durationMs) {
    if (!created_) {
        return;
    }
    Desktop& desktop = Desktop::Current();
    if (show) {
        fadeStart_ = GetTickCount();
        fadeMs_ = durationMs;
        if (!visible_) {
            visible_ = true;
            desktop.WindowChanged(this);
        }
    } else if (visible_) {
        // The desktop draws a fading copy while the window itself turns invisible at once; fadeMs_
        // = 0 stops any fade-in still running.
        desktop.AddGhost(this, durationMs);
        fadeMs_ = 0;
        visible_ = false;
        desktop.WindowChanged(this);
    }
    desktop.Invalidate();
}

bool Window::IsFading() const {
    // A fade lasts fadeMs_ after fadeStart_; zero or a negative duration means no fade.
    return fadeMs_ > 0 && GetTickCount() - fadeStart_ < static_cast<uint32_t>(fadeMs_);
}

bool Window::AcceptsInputAt(Point desktopPoint) const {
    if (!rect_.Contains(desktopPoint)) {
        return false;
    }
    // With inputHole_ = 10 and rect 0,0-100,100, only the 10-pixel frame accepts input and points
    // inside 10,10-90,90 are refused; zero or less lets the whole rect accept input.
    Rect hole{rect_.left + inputHole_, rect_.top + inputHole_, rect_.right - inputHole_,
              rect_.bottom - inputHole_};
    return inputHole_ <= 0 || !hole.Contains(desktopPoint);
}

void Window::Paint(cairo_t* cr) {
    if (paintManager_ != nullptr) {
        paintManager_->Render(cr);
    }
}

void Window::SetFocus() {
    Desktop::Current().Activate(this);
}

void PostQuitMessage(int code) {
    // Per MessageLoop, this ends the innermost running Run or RunUntil on the desktop's loop.
    Desktop::Current().Loop().Quit(code);
}

}  // namespace kit
