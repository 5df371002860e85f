/*
 * Drives the desktop's windows as a user would, by name: it finds controls, reads their state and
 * sends mouse, keyboard and input-method input through the Desktop, then runs its loop until a
 * condition holds.
 */
#include "kit/Automation.h"

#include "kit/Button.h"
#include "kit/Desktop.h"
#include "kit/List.h"
#include "kit/Option.h"
#include "kit/PaintManager.h"
#include "kit/Window.h"

namespace kit {

// Windows are searched from the back of the desktop's list first. The first match shown in a
// visible window wins; otherwise the first hidden match found is returned, so readers still see
// hidden controls.
Control* Automation::Find(std::u16string_view name) const {
    Control* hidden = nullptr;
    const auto& windows = desktop_.Windows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        PaintManager* manager = (*it)->GetPaintManager();
        if (manager == nullptr || manager->GetRoot() == nullptr) {
            continue;
        }
        Control* shown = nullptr;
        manager->GetRoot()->ForEach([&](Control& control) {
            if (shown != nullptr || control.GetName() != name) {
                return;
            }
            // `shown` also guards the walk, because ForEach visits the rest of the tree after a
            // match.
            if (control.IsShownOnScreen() && (*it)->IsWindowVisible()) {
                shown = &control;
            } else if (hidden == nullptr) {
                hidden = &control;
            }
        });
        if (shown != nullptr) {
            return shown;
        }
    }
    return hidden;
}

std::u16string Automation::Text(std::u16string_view name) const {
    Control* control = Find(name);
    return control != nullptr ? control->GetText() : std::u16string();
}

bool Automation::IsShown(std::u16string_view name) const {
    Control* control = Find(name);
    // Find may return a hidden control, so both the control and its window are checked again.
    return control != nullptr && control->IsShownOnScreen() &&
           control->GetManager()->GetWindow()->IsWindowVisible();
}

bool Automation::IsEnabled(std::u16string_view name) const {
    Control* control = Find(name);
    return control != nullptr && control->IsEnabled();
}

bool Automation::IsChecked(std::u16string_view name) const {
    auto* option = FindAs<Option>(name);
    return option != nullptr && option->IsSelected();
}

std::u16string Automation::Image(std::u16string_view name) const {
    Control* control = Find(name);
    if (control == nullptr) {
        return {};
    }
    auto* button = dynamic_cast<Button*>(control);
    // A button's normal image takes precedence over its background image.
    if (button != nullptr && !button->GetNormalImage().empty()) {
        return button->GetNormalImage();
    }
    return control->GetBkImage();
}

bool Automation::Click(std::u16string_view name) {
    return Click(Find(name));
}

bool Automation::Click(Control* control) {
    if (control == nullptr || !control->IsShownOnScreen()) {
        return false;
    }
    PaintManager* manager = control->GetManager();
    Window* window = manager != nullptr ? manager->GetWindow() : nullptr;
    if (window == nullptr || !window->IsWindowVisible()) {
        return false;
    }
    // The layout is settled first so that GetPos is current before the list scrolls and the centre
    // is taken.
    manager->LayoutIfNeeded();
    List::ScrollIntoView(*control);
    const Rect& rect = control->GetPos();
    // The client rect's centre becomes desktop coordinates, e.g. window left 100 and control
    // 10..30 give x 120.
    ClickAt({window->GetWindowRect().left + (rect.left + rect.right) / 2,
             window->GetWindowRect().top + (rect.top + rect.bottom) / 2});
    return true;
}

void Automation::ClickAt(Point desktopPoint) {
    desktop_.MouseMove(desktopPoint);
    desktop_.MouseDown(desktopPoint);
    desktop_.MouseUp(desktopPoint);
}

void Automation::Type(std::u16string_view text) {
    desktop_.TextInput(text);
}

void Automation::PressKey(int virtualKey, unsigned modifiers) {
    desktop_.KeyDown(virtualKey, modifiers);
}

void Automation::Compose(std::u16string_view text) {
    // The composition cursor is placed at the end of the text.
    desktop_.TextEditing(text, static_cast<int>(text.size()));
}

bool Automation::RunUntil(const std::function<bool()>& condition, int timeoutMs) {
    // A condition that already holds returns without running the loop.
    if (condition()) {
        return true;
    }
    return desktop_.Loop().RunUntil(condition, timeoutMs);
}

void Automation::Settle() {
    // Waits at most 5000 ms for animations; a timeout is ignored.
    RunUntil([this] { return !desktop_.IsAnimating(); }, 5000);
}

bool Automation::SavePng(const std::string& path) {
    return desktop_.SavePng(path);
}

}  // namespace kit
