// A one-line text field. It takes the keyboard focus when clicked; typing sends
// "textchanged", Enter sends "return" and losing the focus sends "killfocus". While it has no
// focus and its text is empty or equal to the placeholder, the placeholder shows in its
// colour; gaining the focus clears a text equal to the placeholder.
//
// Editing as on any desktop: the caret is placed by a click or the arrows, Home and End;
// Shift with those keys, or dragging the mouse, selects; Ctrl+A selects all, Ctrl+C, Ctrl+X
// and Ctrl+V copy, cut and paste through the clipboard; typing replaces the selection. Text an
// input method is composing shows underlined at the caret until it is committed.
#pragma once

#include <vector>

#include "kit/Label.h"

namespace kit {

class Edit : public Label {
public:
    std::u16string_view GetClass() const override { return u"Edit"; }

    const std::u16string& GetPlaceholder() const { return placeholder_; }
    void SetPlaceholder(std::u16string text) { placeholder_ = std::move(text); }
    int GetMaxChar() const { return maxChar_; }
    void SetMaxChar(int count) { maxChar_ = count; }
    // Text is cut to the maximum length; the caret goes to its end.
    void SetText(std::u16string text) override;
    bool IsShowingPlaceholder() const;

    size_t GetCaret() const { return caret_; }
    // The selected part (empty when none).
    std::u16string GetSelectedText() const;
    void SetSelection(size_t anchor, size_t caret);
    const std::u16string& GetComposition() const { return composition_; }

    bool IsKeyboardFocusable() const override { return true; }
    void SetAttribute(std::string_view name, std::string_view value) override;
    void DoEvent(ControlEvent& event) override;

protected:
    void PaintText(Painter& painter) override;

private:
    bool HasSelection() const { return anchor_ != caret_; }
    size_t SelectionStart() const { return std::min(anchor_, caret_); }
    size_t SelectionEnd() const { return std::max(anchor_, caret_); }
    // Replaces the selection (or inserts at the caret), within the maximum length.
    void Replace(std::u16string_view with);
    void OnKey(ControlEvent& event);
    void MoveCaret(size_t to, bool extend);
    Rect TextBox() const;
    // The x of every caret position of the text (window coordinates).
    std::vector<int> CaretOffsets(Painter& painter) const;
    // The caret position nearest to a window x coordinate.
    size_t PositionAt(int x) const;

    std::u16string placeholder_;
    Argb placeholderColor_ = 0xFFA7A6AA;
    int maxChar_ = 255;
    size_t caret_ = 0;
    size_t anchor_ = 0;  // the other end of the selection
    bool dragging_ = false;
    std::u16string composition_;
};

}  // namespace kit
