// The per-window manager of controls: owns the root control, the window's layout properties
// (initial size, caption band, round corners), fonts, attribute defaults, option groups and
// notification receivers, turns window messages into control events, and paints the tree.
#pragma once

#include <cairo.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kit/Control.h"
#include "kit/FontSet.h"
#include "kit/Notify.h"
#include "platform/MessageLoop.h"

namespace kit {

class Option;
class Window;

class PaintManager {
public:
    PaintManager() = default;
    ~PaintManager();
    PaintManager(const PaintManager&) = delete;
    PaintManager& operator=(const PaintManager&) = delete;

    // Binds the manager to its window; the window then paints through it.
    void Init(Window* window);
    Window* GetWindow() const { return window_; }

    // Takes ownership of the root control and lays it out over the window.
    void AttachDialog(std::unique_ptr<Control> root);
    Control* GetRoot() const { return root_.get(); }
    Control* FindControl(std::u16string_view name) const;
    Control* FindControl(Point point) const;

    Size GetInitSize() const { return initSize_; }
    // Also resizes the window when one is bound.
    void SetInitSize(int cx, int cy);
    // The caption band; right and bottom count from the window's right and bottom edges when
    // zero, as the layouts write "0,0,0,130" for "the top 130 pixels".
    const Rect& GetCaptionRect() const { return caption_; }
    void SetCaptionRect(const Rect& caption) { caption_ = caption; }
    const Rect& GetSizeBox() const { return sizeBox_; }
    void SetSizeBox(const Rect& box) { sizeBox_ = box; }
    // Whether the client point lies in the caption band.
    bool IsInCaption(Point point) const;

    // Fonts by index; an index nobody declared falls back to the default font.
    void SetFont(int index, const FontSpec& font, bool isDefault);
    const FontSpec& GetFont(int index) const;

    // Attribute lists applied to every control of a kind before its own attributes.
    void SetDefaultAttributeList(std::u16string_view kind, std::string list);
    const std::string* GetDefaultAttributeList(std::u16string_view kind) const;

    void AddNotifier(INotifyUI* notifier);
    void RemoveNotifier(INotifyUI* notifier);
    // Delivers the notification to every receiver, synchronously.
    void SendNotify(Control* sender, std::u16string_view type, WPARAM wParam = 0,
                    LPARAM lParam = 0);

    void AddOptionGroup(const std::u16string& group, Option* option);
    void RemoveOptionGroup(const std::u16string& group, Option* option);
    const std::vector<Option*>& GetOptionGroup(const std::u16string& group);

    Control* GetFocus() const { return focus_; }
    void SetFocus(Control* control);
    // Whether the focus is on the control or on one of its descendants.
    bool HoldsFocus(const Control* control) const;
    // Moves the focus to the next (or previous) shown, enabled control that takes the
    // keyboard, in the order of the layout, wrapping around, and marks it. The controls inside
    // a row that takes the keyboard are not stops, and a list of such rows is one stop: the
    // row that holds the focus, else its first row.
    void MoveFocus(bool forward);
    // Focuses the control as the keyboard does: scrolled into view and marked.
    void FocusByKeyboard(Control& control);
    // The focus came by keyboard: the focused control shows its mark (until a click).
    bool IsFocusMarked() const { return focusMarked_; }
    Control* GetHot() const { return hot_; }
    // Forgets a control that is being destroyed (with its descendants).
    void ReapControl(Control* control);

    // Turns mouse, keyboard and size messages into control events; true when handled.
    bool MessageHandler(uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT& result);

    void Invalidate();
    void NeedLayout() {
        layoutDirty_ = true;
        Invalidate();
    }
    // Lays the tree out if needed and paints it with the window's top-left corner at 0,0.
    void Render(cairo_t* cr);
    void LayoutIfNeeded();

private:
    bool IsInside(const Control* control, const Control* ancestor) const;
    // Whether Tab stops at the control.
    bool IsTabStop(Control& control, std::vector<const Control*>& listsWithStop) const;

    Window* window_ = nullptr;
    Size initSize_;
    Rect caption_;
    Rect sizeBox_;
    std::map<int, FontSpec> fonts_;
    FontSpec defaultFont_;
    std::map<std::u16string, std::string, std::less<>> defaults_;
    std::vector<INotifyUI*> notifiers_;
    std::map<std::u16string, std::vector<Option*>> optionGroups_;
    Control* focus_ = nullptr;
    Control* hot_ = nullptr;
    Control* captured_ = nullptr;
    bool focusMarked_ = false;
    bool layoutDirty_ = true;
    std::unique_ptr<Control> root_;
};

}  // namespace kit
