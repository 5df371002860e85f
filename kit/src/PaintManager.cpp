/*
 * Owns one window's tree of controls and turns window messages into control events, tracking which
 * control is focused, hot (under the mouse) and captured (pressed). These three are raw pointers
 * into the tree, so they are cleared when a new root is attached or a control is reaped. WM_SIZE
 * and AttachDialog call NeedLayout, and the next mouse message, Tab move or Render lays the root
 * out before hit-testing or painting. It also keeps fonts by index, default attribute lists by
 * control kind, option groups, and the receivers that SendNotify calls.
 */
#include "kit/PaintManager.h"

#include <algorithm>

#include "kit/Desktop.h"
#include "kit/List.h"
#include "kit/Messages.h"
#include "kit/Painter.h"
#include "kit/Window.h"

namespace kit {

PaintManager::~PaintManager() {
    // The tree is destroyed first, while the manager is still whole. The window's link is cleared
    // only if it still points here.
    root_.reset();
    if (window_ != nullptr && window_->GetPaintManager() == this) {
        window_->SetPaintManager(nullptr);
    }
}

void PaintManager::Init(Window* window) {
    window_ = window;
    window->SetPaintManager(this);
}

void PaintManager::AttachDialog(std::unique_ptr<Control> root) {
    // These point into the tree that is about to be replaced, so they are dropped before the old
    // root is destroyed.
    focus_ = hot_ = captured_ = nullptr;
    root_ = std::move(root);
    if (root_) {
        root_->SetManager(this, nullptr);
    }
    NeedLayout();
}

Control* PaintManager::FindControl(std::u16string_view name) const {
    return root_ ? root_->FindControl(name) : nullptr;
}

Control* PaintManager::FindControl(Point point) const {
    return root_ ? root_->FindControlAt(point) : nullptr;
}

void PaintManager::SetInitSize(int cx, int cy) {
    initSize_ = {cx, cy};
    if (window_ != nullptr && window_->IsWindow()) {
        window_->SetWindowSize(cx, cy);
    }
}

bool PaintManager::IsInCaption(Point point) const {
    // A right or bottom edge of zero or less stretches to the client size, or to initSize_ when
    // there is no window. For example, caption {0,0,0,30} in a 400x300 client gives the band
    // {0,0,400,30}.
    Size size = window_ != nullptr ? window_->GetClientSize() : initSize_;
    Rect band{caption_.left, caption_.top, caption_.right > 0 ? caption_.right : size.cx,
              caption_.bottom > 0 ? caption_.bottom : size.cy};
    return band.Contains(point);
}

void PaintManager::SetFont(int index, const FontSpec& font, bool isDefault) {
    fonts_[index] = font;
    if (isDefault) {
        defaultFont_ = font;
    }
}

const FontSpec& PaintManager::GetFont(int index) const {
    auto it = fonts_.find(index);
    // An index that was never set falls back to the default font.
    return it == fonts_.end() ? defaultFont_ : it->second;
}

void PaintManager::SetDefaultAttributeList(std::u16string_view kind, std::string list) {
    defaults_[std::u16string(kind)] = std::move(list);
}

const std::string* PaintManager::GetDefaultAttributeList(std::u16string_view kind) const {
    auto it = defaults_.find(kind);
    return it == defaults_.end() ? nullptr : &it->second;
}

void PaintManager::AddNotifier(INotifyUI* notifier) {
    if (std::find(notifiers_.begin(), notifiers_.end(), notifier) == notifiers_.end()) {
        notifiers_.push_back(notifier);
    }
}

void PaintManager::RemoveNotifier(INotifyUI* notifier) {
    std::erase(notifiers_, notifier);
}

void PaintManager::SendNotify(Control* sender, std::u16string_view type, WPARAM wParam,
                              LPARAM lParam) {
    TNotifyUI msg{std::u16string(type), sender, wParam, lParam};
    // A receiver may remove receivers (a dialog closing itself), so walk a copy.
    std::vector<INotifyUI*> receivers = notifiers_;
    for (INotifyUI* receiver : receivers) {
        // A receiver that an earlier receiver removed during this dispatch is skipped.
        if (std::find(notifiers_.begin(), notifiers_.end(), receiver) != notifiers_.end()) {
            receiver->Notify(msg);
        }
    }
}

void PaintManager::AddOptionGroup(const std::u16string& group, Option* option) {
    auto& members = optionGroups_[group];
    if (std::find(members.begin(), members.end(), option) == members.end()) {
        members.push_back(option);
    }
}

void PaintManager::RemoveOptionGroup(const std::u16string& group, Option* option) {
    auto it = optionGroups_.find(group);
    if (it != optionGroups_.end()) {
        std::erase(it->second, option);
    }
}

const std::vector<Option*>& PaintManager::GetOptionGroup(const std::u16string& group) {
    // An unknown group gets an empty entry, so the returned reference is always valid.
    return optionGroups_[group];
}

void PaintManager::SetFocus(Control* control) {
    if (control == focus_) {
        return;
    }
    Control* previous = focus_;
    // focus_ moves before KillFocus is sent, so HoldsFocus is already false for the losing control
    // while it handles the event.
    focus_ = control;
    if (previous != nullptr) {
        ControlEvent event{ControlEvent::Type::KillFocus};
        previous->DoEvent(event);
    }
    // A KillFocus handler may have moved focus again. The SetFocus event goes to control only if
    // focus still rests on it.
    if (focus_ != nullptr && focus_ == control) {
        ControlEvent event{ControlEvent::Type::SetFocus};
        control->DoEvent(event);
    }
}

bool PaintManager::IsInside(const Control* control, const Control* ancestor) const {
    for (; control != nullptr; control = control->GetParent()) {
        if (control == ancestor) {
            return true;
        }
    }
    return false;
}

bool PaintManager::HoldsFocus(const Control* control) const {
    return focus_ != nullptr && IsInside(focus_, control);
}

// A control is a tab stop if it is focusable, enabled and shown, and no ancestor is focusable. The
// items directly inside a List share a single stop: while focus is inside the list, only the item
// holding it qualifies; otherwise only the first qualifying item of each list does, and that list
// is recorded in listsWithStop.
bool PaintManager::IsTabStop(Control& control, std::vector<const Control*>& listsWithStop) const {
    if (!control.IsKeyboardFocusable() || !control.IsEnabled() || !control.IsShownOnScreen()) {
        return false;
    }
    for (const Control* parent = control.GetParent(); parent != nullptr;
         parent = parent->GetParent()) {
        if (parent->IsKeyboardFocusable()) {
            return false;  // reached through its row
        }
    }
    const auto* list = dynamic_cast<const List*>(control.GetParent());
    if (list == nullptr) {
        return true;
    }
    if (HoldsFocus(list)) {
        return HoldsFocus(&control);
    }
    if (std::find(listsWithStop.begin(), listsWithStop.end(), list) != listsWithStop.end()) {
        return false;
    }
    listsWithStop.push_back(list);
    return true;
}

void PaintManager::MoveFocus(bool forward) {
    if (!root_) {
        return;
    }
    LayoutIfNeeded();
    std::vector<Control*> ring;
    std::vector<const Control*> listsWithStop;
    // Stops are collected in ForEach order, and that order is the Tab order.
    root_->ForEach([&](Control& control) {
        if (IsTabStop(control, listsWithStop)) {
            ring.push_back(&control);
        }
    });
    if (ring.empty()) {
        return;
    }
    // From inside a row, the walk goes on from the row.
    Control* from = focus_;
    for (Control* row = focus_; row != nullptr; row = row->GetParent()) {
        if (std::find(ring.begin(), ring.end(), row) != ring.end()) {
            from = row;
            break;
        }
    }
    auto at = std::find(ring.begin(), ring.end(), from);
    size_t index = 0;
    // When focus is outside the ring, Tab starts at the first stop and Shift+Tab at the last.
    if (at == ring.end()) {
        index = forward ? 0 : ring.size() - 1;
    } else {
        size_t current = static_cast<size_t>(at - ring.begin());
        // The index wraps around. With 3 stops, forward from index 2 gives 0, and backward from 0
        // gives (0 + 3 - 1) % 3 = 2.
        index = forward ? (current + 1) % ring.size() : (current + ring.size() - 1) % ring.size();
    }
    FocusByKeyboard(*ring[index]);
}

void PaintManager::FocusByKeyboard(Control& control) {
    // Records that focus was placed by keyboard; a mouse press clears this mark. The control is
    // scrolled into view before it takes focus.
    focusMarked_ = true;
    List::ScrollIntoView(control);
    SetFocus(&control);
    Invalidate();
}

void PaintManager::ReapControl(Control* control) {
    // Clears each pointer the manager holds to control, so no later message reaches it through
    // them.
    if (focus_ == control) {
        focus_ = nullptr;
    }
    if (hot_ == control) {
        hot_ = nullptr;
    }
    if (captured_ == control) {
        captured_ = nullptr;
    }
}

// Returns true when the message was consumed here. It returns false so the window handles the
// message for WM_SIZE, unused keys, unknown messages, and any message while there is no root.
bool PaintManager::MessageHandler(uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (!root_) {
        return false;
    }
    Point point{PointParamX(lParam), PointParamY(lParam)};
    result = 0;
    switch (message) {
        case WM_SIZE:
            NeedLayout();
            return false;
        case WM_MOUSEMOVE: {
            LayoutIfNeeded();
            // While the button is held, the captured control stays hot and gets every move, even
            // outside its bounds.
            Control* hit = captured_ != nullptr ? captured_ : FindControl(point);
            if (hit != hot_) {
                Control* previous = hot_;
                hot_ = hit;
                Invalidate();  // rows and tabs show where the mouse is
                // The old hot control gets MouseLeave before the new one gets MouseEnter.
                if (previous != nullptr) {
                    ControlEvent leave{ControlEvent::Type::MouseLeave, point};
                    previous->DoEvent(leave);
                }
                if (hot_ != nullptr) {
                    ControlEvent enter{ControlEvent::Type::MouseEnter, point};
                    hot_->DoEvent(enter);
                }
            }
            if (hot_ != nullptr) {
                ControlEvent move{ControlEvent::Type::MouseMove, point};
                hot_->DoEvent(move);
            }
            return true;
        }
        case WM_MOUSELEAVE:
            if (hot_ != nullptr) {
                Control* previous = hot_;
                hot_ = nullptr;
                ControlEvent leave{ControlEvent::Type::MouseLeave, point};
                previous->DoEvent(leave);
            }
            return true;
        case WM_LBUTTONDOWN: {
            LayoutIfNeeded();
            Control* hit = FindControl(point);
            // A press on empty space or on a disabled control is swallowed and leaves focus
            // unchanged.
            if (hit == nullptr || !hit->IsEnabled()) {
                return true;
            }
            focusMarked_ = false;
            SetFocus(hit);
            // Capture lasts until WM_LBUTTONUP, so the pressed control gets the matching ButtonUp
            // wherever the button is released.
            captured_ = hit;
            ControlEvent down{ControlEvent::Type::ButtonDown, point};
            hit->DoEvent(down);
            return true;
        }
        case WM_LBUTTONUP: {
            Control* pressed = captured_;
            // Capture is released before ButtonUp is dispatched, so the handler already runs with
            // nothing captured.
            captured_ = nullptr;
            if (pressed != nullptr) {
                ControlEvent up{ControlEvent::Type::ButtonUp, point};
                pressed->DoEvent(up);
            }
            return true;
        }
        case WM_MOUSEWHEEL: {
            LayoutIfNeeded();
            if (Control* hit = FindControl(point)) {
                ControlEvent wheel{ControlEvent::Type::ScrollWheel, point};
                // wParam carries a signed step count, and going through intptr_t keeps negative
                // steps negative.
                wheel.wheelSteps = static_cast<int>(static_cast<intptr_t>(wParam));
                hit->DoEvent(wheel);
            }
            return true;
        }
        case WM_KEYDOWN: {
            // Here lParam carries the kMod modifier flags.
            auto modifiers = static_cast<unsigned>(lParam);
            if (static_cast<int>(wParam) == VK_TAB) {
                // Tab moves forward and Shift+Tab moves backward, whether or not any control has
                // focus.
                MoveFocus((modifiers & kModShift) == 0);
                return true;
            }
            if (focus_ == nullptr) {
                return false;
            }
            ControlEvent key{ControlEvent::Type::KeyDown};
            key.key = static_cast<int>(wParam);
            key.modifiers = modifiers;
            focus_->DoEvent(key);
            return key.handled;  // unused keys go on to the window (Escape, Enter, ...)
        }
        case WM_IME_COMPOSITION:
            if (focus_ != nullptr) {
                ControlEvent composing{ControlEvent::Type::Composition};
                // wParam must point to a std::u16string that lives through this call; its text is
                // copied into the event.
                composing.text = *reinterpret_cast<const std::u16string*>(wParam);
                focus_->DoEvent(composing);
            }
            return true;
        case WM_CHAR:
            if (focus_ != nullptr) {
                ControlEvent typed{ControlEvent::Type::Char};
                // wParam holds one UTF-16 code unit.
                typed.ch = static_cast<char16_t>(wParam);
                focus_->DoEvent(typed);
            }
            return true;
        default:
            return false;
    }
}

void PaintManager::Invalidate() {
    // Repaints through the desktop only while the window exists and is visible.
    if (window_ != nullptr && window_->IsWindow() && window_->IsWindowVisible()) {
        Desktop::Current().Invalidate();
    }
}

void PaintManager::LayoutIfNeeded() {
    if (!layoutDirty_ || !root_) {
        return;
    }
    // The root always gets the whole client area, starting at the origin.
    layoutDirty_ = false;
    Size size = window_ != nullptr ? window_->GetClientSize() : initSize_;
    root_->SetPos({0, 0, size.cx, size.cy});
}

void PaintManager::Render(cairo_t* cr) {
    if (!root_) {
        return;
    }
    LayoutIfNeeded();
    Painter painter(cr, *this);
    // A hidden root paints nothing, but its layout is still brought up to date.
    if (root_->IsVisible()) {
        root_->Paint(painter);
    }
}

}  // namespace kit
