/*
 * Single-line text editor built on Label. Label holds the text; anchor_ and caret_ are UTF-16
 * offsets whose span is the selection. Key, character and mouse events from DoEvent go through
 * Replace, which rewrites the selection, enforces maxChar_ and sends textchanged, and through
 * MoveCaret, which moves the caret and either keeps or collapses the anchor. An input-method
 * composition is held apart in composition_ and only painted until a Char event commits text.
 * Painting measures the widths of text prefixes to place the selection, the caret and the
 * composition underline.
 */
#include "kit/Edit.h"

#include <algorithm>
#include <cstdlib>

#include "kit/Desktop.h"
#include "kit/Messages.h"
#include "kit/PaintManager.h"
#include "kit/Painter.h"

namespace kit {

namespace {

constexpr Argb kSelectionColor = 0xFF99D1FF;

bool IsLowSurrogate(char16_t ch) {
    return ch >= 0xDC00 && ch <= 0xDFFF;
}

// The caret positions one character before and after `at`: a character outside the basic
// plane (an emoji) is two UTF-16 units, and the caret never stands between them.
size_t PreviousCharacter(const std::u16string& text, size_t at) {
    if (at == 0) {
        return 0;
    }
    // Steps back two units only when the unit just before at is a low surrogate; from position 1
    // it always steps to 0.
    return at >= 2 && IsLowSurrogate(text[at - 1]) ? at - 2 : at - 1;
}

size_t NextCharacter(const std::u16string& text, size_t at) {
    if (at >= text.size()) {
        return text.size();
    }
    // Example: in a text of the units a, high surrogate, low surrogate, moving on from 1 jumps to
    // 3.
    return at + 1 < text.size() && IsLowSurrogate(text[at + 1]) ? at + 2 : at + 1;
}

}  // namespace

void Edit::SetText(std::u16string text) {
    // Text longer than maxChar_ is cut to that many units. Caret and anchor go to the end,
    // collapsing any selection, and Label::SetText is called directly, so no textchanged is sent.
    if (static_cast<int>(text.size()) > maxChar_) {
        text.resize(static_cast<size_t>(maxChar_));
    }
    caret_ = anchor_ = text.size();
    Label::SetText(std::move(text));
}

bool Edit::IsShowingPlaceholder() const {
    // The placeholder shows only while unfocused. It also shows when the text equals the
    // placeholder itself, a case that SetFocus clears.
    return !IsFocused() && !placeholder_.empty() &&
           (GetText().empty() || GetText() == placeholder_);
}

std::u16string Edit::GetSelectedText() const {
    return GetText().substr(SelectionStart(), SelectionEnd() - SelectionStart());
}

void Edit::SetSelection(size_t anchor, size_t caret) {
    // Both ends are clamped to the text length; no notification is sent.
    anchor_ = std::min(anchor, GetText().size());
    caret_ = std::min(caret, GetText().size());
    Invalidate();
}

void Edit::SetAttribute(std::string_view name, std::string_view value) {
    if (name == "prompttext") {
        SetPlaceholder(Utf16(value));
    } else if (name == "prompttextcolor") {
        placeholderColor_ = ParseColor(value).value_or(placeholderColor_);
    } else if (name == "maxchar") {
        SetMaxChar(ParseInt(value));
    } else {
        Label::SetAttribute(name, value);
    }
}

void Edit::Replace(std::u16string_view with) {
    std::u16string text = GetText();
    size_t start = SelectionStart();
    text.erase(start, SelectionEnd() - start);
    // Room is what maxChar_ still allows after the selection is removed, never below zero, and a
    // negative maxChar_ counts as 0. Example: maxChar_ 10 with 8 units left after the erase lets a
    // 5-unit paste keep only 2 units.
    size_t room = static_cast<size_t>(std::max(0, maxChar_)) -
                  std::min(text.size(), static_cast<size_t>(std::max(0, maxChar_)));
    with = with.substr(0, room);
    // With nothing to insert and nothing selected the text is unchanged and no textchanged is
    // sent. An empty insert over a selection still deletes it.
    if (with.empty() && !HasSelection()) {
        return;
    }
    text.insert(start, with);
    Label::SetText(std::move(text));
    // The caret lands right after the inserted text, with no selection.
    caret_ = anchor_ = start + with.size();
    GetManager()->SendNotify(this, u"textchanged");
}

void Edit::MoveCaret(size_t to, bool extend) {
    caret_ = std::min(to, GetText().size());
    if (!extend) {
        anchor_ = caret_;
    }
    Invalidate();
}

void Edit::OnKey(ControlEvent& event) {
    bool shift = (event.modifiers & kModShift) != 0;
    bool ctrl = (event.modifiers & kModCtrl) != 0;
    size_t length = GetText().size();
    // Marks the key as consumed up front; the final else clears this for keys the editor does not
    // use.
    event.handled = true;
    if (ctrl && event.key == 'A') {
        SetSelection(0, length);
    } else if (ctrl && (event.key == 'C' || event.key == 'X')) {
        // Copy and cut do nothing without a selection. Cut deletes through Replace, so it also
        // sends textchanged.
        if (HasSelection()) {
            Desktop::Current().SetClipboardText(GetSelectedText());
            if (event.key == 'X') {
                Replace(u"");
            }
        }
    } else if (ctrl && event.key == 'V') {
        std::u16string pasted = Desktop::Current().GetClipboardText();
        // Removes every control character, including newlines and tabs, before inserting.
        std::erase_if(pasted, [](char16_t ch) { return ch < 0x20 || ch == 0x7F; });  // one line
        Replace(pasted);
    } else if (event.key == VK_BACK || event.key == VK_DELETE) {
        // Without a selection, the anchor moves one whole character away so Replace deletes that
        // span. At the text edge nothing becomes selected, and Replace returns without any change.
        if (!HasSelection()) {
            if (event.key == VK_BACK && caret_ > 0) {
                anchor_ = PreviousCharacter(GetText(), caret_);
            } else if (event.key == VK_DELETE && caret_ < length) {
                anchor_ = NextCharacter(GetText(), caret_);
            }
        }
        Replace(u"");
    } else if (event.key == VK_LEFT) {
        // With a selection and no Shift, Left collapses the selection to its start instead of
        // moving further; Right does the same at the selection end.
        size_t to =
            HasSelection() && !shift ? SelectionStart() : PreviousCharacter(GetText(), caret_);
        MoveCaret(to, shift);
    } else if (event.key == VK_RIGHT) {
        size_t to = HasSelection() && !shift ? SelectionEnd() : NextCharacter(GetText(), caret_);
        MoveCaret(to, shift);
    } else if (event.key == VK_HOME) {
        MoveCaret(0, shift);
    } else if (event.key == VK_END) {
        MoveCaret(length, shift);
    } else if (event.key == VK_RETURN) {
        // Return changes nothing; it only sends the return notification.
        GetManager()->SendNotify(this, u"return");
    } else {
        event.handled = false;
    }
}

Rect Edit::TextBox() const {
    // The text area inside textPadding_, computed the same way as the box in Label::PaintText.
    return {rect_.left + textPadding_.left, rect_.top + textPadding_.top,
            rect_.right - textPadding_.right, rect_.bottom - textPadding_.bottom};
}

std::vector<int> Edit::CaretOffsets(Painter& painter) const {
    std::u16string_view text = GetText();
    // Holds one entry per caret position, text.size()+1 in all. Entry i is the box's left edge
    // plus the width of the first i units, which costs one TextWidth call per position.
    std::vector<int> offsets(text.size() + 1);
    for (size_t i = 0; i <= text.size(); ++i) {
        offsets[i] = TextBox().left + painter.TextWidth(text.substr(0, i), GetFont());
    }
    return offsets;
}

size_t Edit::PositionAt(int x) const {
    // A 1x1 scratch surface supplies a cairo context used only for measuring while mouse events
    // are handled.
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    Painter painter(cr, *GetManager());
    std::vector<int> offsets = CaretOffsets(painter);
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
    // Picks the caret position whose offset lies closest to x; on a tie the earlier position wins,
    // because min_element keeps the first minimum.
    auto nearest = std::min_element(offsets.begin(), offsets.end(), [x](int a, int b) {
        return std::abs(a - x) < std::abs(b - x);
    });
    return static_cast<size_t>(nearest - offsets.begin());
}

void Edit::DoEvent(ControlEvent& event) {
    PaintManager* manager = GetManager();
    switch (event.type) {
        case ControlEvent::Type::SetFocus:
            // A text equal to the placeholder is cleared when the field gains focus.
            if (!placeholder_.empty() && GetText() == placeholder_) {
                Label::SetText(u"");
            }
            caret_ = anchor_ = GetText().size();
            Invalidate();
            manager->SendNotify(this, u"setfocus");
            break;
        case ControlEvent::Type::KillFocus:
            composition_.clear();
            dragging_ = false;
            // Losing focus drops any uncommitted composition, ends a drag and collapses the
            // selection onto the caret.
            anchor_ = caret_;
            Invalidate();
            manager->SendNotify(this, u"killfocus");
            break;
        case ControlEvent::Type::ButtonDown:
            if (IsEnabled()) {
                MoveCaret(PositionAt(event.point.x), false);
                dragging_ = true;
            }
            break;
        case ControlEvent::Type::MouseMove:
            if (dragging_) {
                MoveCaret(PositionAt(event.point.x), true);
            }
            break;
        case ControlEvent::Type::ButtonUp:
            dragging_ = false;
            break;
        case ControlEvent::Type::Char:
            // Control characters are refused here. A committed character clears the composition
            // and replaces the selection.
            if (IsEnabled() && event.ch >= 0x20 && event.ch != 0x7F) {
                composition_.clear();
                Replace(std::u16string_view(&event.ch, 1));
            }
            break;
        case ControlEvent::Type::Composition:
            if (IsEnabled()) {
                composition_ = event.text;
                Invalidate();
            }
            break;
        case ControlEvent::Type::KeyDown:
            // While a composition is pending, key presses belong to the input method, so editing
            // keys are ignored.
            if (IsEnabled() && composition_.empty()) {
                OnKey(event);
            }
            break;
        default:
            Label::DoEvent(event);
    }
}

void Edit::PaintText(Painter& painter) {
    Rect box = TextBox();
    if (IsShowingPlaceholder()) {
        painter.DrawText(box, placeholder_, GetFont(), placeholderColor_, GetTextStyle());
        return;
    }
    std::u16string_view text = GetText();
    std::vector<int> caretXs = CaretOffsets(painter);
    if (HasSelection()) {
        painter.FillRect(
            {caretXs[SelectionStart()], box.top + 4, caretXs[SelectionEnd()], box.bottom - 4},
            kSelectionColor);
    }
    // caret_ is an index into caretXs, which has text.size()+1 entries.
    int caretX = caretXs[caret_];
    if (composition_.empty()) {
        Label::PaintText(painter);
    } else {
        // The composed text shows where it will go, underlined, until it is committed; the
        // caret stands at its end.
        std::u16string shown(text);
        shown.insert(caret_, composition_);
        painter.DrawText(box, shown, GetFont(), textColor_, GetTextStyle());
        int start = caretX;
        // The caret x is measured again on the composed string, because the composition widens the
        // prefix before the caret.
        caretX = box.left +
                 painter.TextWidth(
                     std::u16string_view(shown).substr(0, caret_ + composition_.size()), GetFont());
        painter.FillRect({start, box.bottom - 6, caretX, box.bottom - 5}, textColor_);
    }
    if (IsFocused()) {
        // The caret is a one-pixel-wide bar, inset 5 pixels at top and bottom, drawn only while
        // focused.
        painter.FillRect({caretX, box.top + 5, caretX + 1, box.bottom - 5}, textColor_);
    }
}

}  // namespace kit
