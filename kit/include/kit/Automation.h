// Driving the kit's windows like a user, for tests and for the headless demo: finding
// controls by name (top window first, inside list rows and dialogs), reading their state,
// clicking, typing, pressing keys, running the loop until a condition, and saving the whole
// frame as a PNG. Input goes through the desktop exactly as real input does, so a disabled
// owner of a modal dialog refuses it.
#pragma once

#include <functional>
#include <string>

#include "kit/Control.h"

namespace kit {

class Desktop;

class Automation {
public:
    explicit Automation(Desktop& desktop) : desktop_(desktop) {}

    // The first shown control with the name, searching windows from the top; when none is
    // shown, the first hidden one.
    Control* Find(std::u16string_view name) const;
    template <typename T>
    T* FindAs(std::u16string_view name) const {
        return dynamic_cast<T*>(Find(name));
    }

    std::u16string Text(std::u16string_view name) const;
    bool IsShown(std::u16string_view name) const;
    bool IsEnabled(std::u16string_view name) const;
    // Option or check box state; false for other kinds.
    bool IsChecked(std::u16string_view name) const;
    // The background image of the control, or the normal image of a button.
    std::u16string Image(std::u16string_view name) const;

    // Presses and releases the mouse over the middle of the control; false when the control
    // is missing or not shown. Returns after the click's handlers (and any modal loop they
    // ran) have finished.
    bool Click(std::u16string_view name);
    bool Click(Control* control);
    void ClickAt(Point desktopPoint);
    void Type(std::u16string_view text);
    // A key with kModShift / kModCtrl held.
    void PressKey(int virtualKey, unsigned modifiers = 0);
    // An input method composing `text` (empty: the composition ended); Type commits it.
    void Compose(std::u16string_view text);
    // Gives the control the keyboard focus by clicking it.
    bool Focus(std::u16string_view name) { return Click(name); }

    // Dispatches until the condition holds or the time passes; returns the condition.
    bool RunUntil(const std::function<bool()>& condition, int timeoutMs);
    // Lets fades finish.
    void Settle();
    bool SavePng(const std::string& path);

private:
    Desktop& desktop_;
};

}  // namespace kit
