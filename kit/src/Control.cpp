/*
 * Control is the base of the control tree. It holds position, layout hints, colors, text and
 * pointers to its PaintManager and parent. Setters store the value and then call Invalidate for a
 * repaint or NeedLayout for a relayout; both are forwarded to the manager and do nothing while the
 * control is detached. SetAttribute maps markup attribute names to those setters, and
 * ApplyAttributeList feeds a whole list through it. Paint runs the background, status image, text
 * and children hooks in a fixed order inside a clip, then draws the border and the focus ring.
 */
#include "kit/Control.h"

#include <charconv>

#include "AttributeList.h"
#include "common/CodePage.h"
#include "kit/Container.h"
#include "kit/PaintManager.h"
#include "kit/Painter.h"

namespace kit {

Control::~Control() {
    if (manager_ != nullptr) {
        // Reaping on destruction keeps the manager from treating this control as hot, focused or
        // captured afterwards.
        manager_->ReapControl(this);
    }
}

int Control::ParseInt(std::string_view value) {
    int number = 0;
    // from_chars leaves number untouched on failure, so empty, non-numeric or out-of-range text
    // gives 0. Trailing text is ignored, so "12px" gives 12.
    std::from_chars(value.data(), value.data() + value.size(), number);
    return number;
}

std::u16string Control::Utf16(std::string_view utf8) {
    return CodePageToWide(utf8, CP_UTF8);
}

void Control::SetManager(PaintManager* manager, Control* parent) {
    manager_ = manager;
    parent_ = parent;
}

void Control::SetText(std::u16string text) {
    // Setting the same text again causes no repaint.
    if (text_ != text) {
        text_ = std::move(text);
        Invalidate();
    }
}

void Control::SetVisible(bool visible) {
    if (visible_ != visible) {
        visible_ = visible;
        NeedLayout();
    }
}

// The control counts as shown only if it and each ancestor are visible, and each Container
// ancestor reports its child on the path as shown through IsChildShown. A visible control with no
// parent counts as shown.
bool Control::IsShownOnScreen() const {
    const Control* child = this;
    if (!child->IsVisible()) {
        return false;
    }
    for (const Control* parent = parent_; parent != nullptr; parent = parent->GetParent()) {
        auto* container = dynamic_cast<const Container*>(parent);
        if (!parent->IsVisible() || (container != nullptr && !container->IsChildShown(*child))) {
            return false;
        }
        child = parent;
    }
    return true;
}

void Control::SetEnabled(bool enabled) {
    if (enabled_ != enabled) {
        enabled_ = enabled;
        Invalidate();
    }
}

void Control::SetFloat(bool isFloat) {
    float_ = isFloat;
    NeedLayout();
}

void Control::SetFloatPos(const Rect& pos) {
    floatPos_ = pos;
    // The float position also fixes the size. Position {10,10,60,30} fixes the width at 50 and the
    // height at 20, which EstimateSize then reports.
    fixedWidth_ = pos.Width();
    fixedHeight_ = pos.Height();
    NeedLayout();
}

void Control::SetPos(const Rect& rect) {
    rect_ = rect;
    Invalidate();
}

void Control::SetFixedWidth(int width) {
    fixedWidth_ = width;
    NeedLayout();
}

void Control::SetFixedHeight(int height) {
    fixedHeight_ = height;
    NeedLayout();
}

void Control::SetMaxHeight(int height) {
    maxHeight_ = height;
    NeedLayout();
}

void Control::SetPadding(const Rect& padding) {
    padding_ = padding;
    NeedLayout();
}

// The available size is ignored. A zero fixed width or height means no preference, and LayoutFlow
// reads that as filling the box.
Size Control::EstimateSize(Size) const {
    return {fixedWidth_, fixedHeight_};
}

void Control::SetBkColor(Argb color) {
    bkColor_ = color;
    Invalidate();
}

void Control::SetHotBkColor(Argb color) {
    hotBkColor_ = color;
    Invalidate();
}

void Control::SetBkImage(std::u16string description) {
    bkImage_ = std::move(description);
    Invalidate();
}

void Control::SetTextColor(Argb color) {
    textColor_ = color;
    Invalidate();
}

void Control::SetFont(int index) {
    font_ = index;
    Invalidate();
}

void Control::SetBorderRound(int radius) {
    borderRound_ = radius;
    Invalidate();
}

// Unknown names are ignored. A bad color makes bkcolor, hotbkcolor and bordercolor 0, whose zero
// alpha means they are not painted. A bad textcolor falls back to opaque black, and a bad
// disabledtextcolor keeps its previous value. A bad "pos" changes nothing. The min and max widths,
// minheight, mouse, bordercolor and bordersize are stored without a layout request or repaint.
void Control::SetAttribute(std::string_view name, std::string_view value) {
    if (name == "name") {
        SetName(Utf16(value));
    } else if (name == "text") {
        SetText(Utf16(value));
    } else if (name == "hotbkcolor") {
        SetHotBkColor(ParseColor(value).value_or(0));
    } else if (name == "tooltip") {
        SetToolTip(Utf16(value));
    } else if (name == "pos") {
        if (auto pos = ParseRect(value)) {
            SetFloatPos(*pos);
        }
    } else if (name == "float") {
        SetFloat(ParseBool(value));
    } else if (name == "width") {
        SetFixedWidth(ParseInt(value));
    } else if (name == "height") {
        SetFixedHeight(ParseInt(value));
    } else if (name == "minwidth") {
        minWidth_ = ParseInt(value);
    } else if (name == "maxwidth") {
        maxWidth_ = ParseInt(value);
    } else if (name == "minheight") {
        minHeight_ = ParseInt(value);
    } else if (name == "maxheight") {
        SetMaxHeight(ParseInt(value));
    } else if (name == "padding") {
        SetPadding(ParseRect(value).value_or(Rect{}));
    } else if (name == "visible") {
        SetVisible(ParseBool(value));
    } else if (name == "enabled") {
        SetEnabled(ParseBool(value));
    } else if (name == "mouse") {
        mouseEnabled_ = ParseBool(value);
    } else if (name == "bkcolor") {
        SetBkColor(ParseColor(value).value_or(0));
    } else if (name == "bkimage") {
        SetBkImage(Utf16(value));
    } else if (name == "textcolor") {
        SetTextColor(ParseColor(value).value_or(0xFF000000));
    } else if (name == "disabledtextcolor") {
        disabledTextColor_ = ParseColor(value).value_or(disabledTextColor_);
    } else if (name == "font") {
        SetFont(ParseInt(value));
    } else if (name == "bordercolor") {
        borderColor_ = ParseColor(value).value_or(0);
    } else if (name == "bordersize") {
        borderSize_ = ParseInt(value);
    } else if (name == "borderround") {
        SetBorderRound(ParseInt(value));
    }
}

void Control::ApplyAttributeList(std::string_view list) {
    // Each name and value pair goes through the virtual SetAttribute, so subclasses see the
    // attributes they add.
    ForEachAttribute(
        list, [this](std::string_view name, std::string_view value) { SetAttribute(name, value); });
}

Control* Control::FindControl(std::u16string_view name) {
    return name_ == name ? this : nullptr;
}

Control* Control::FindControlAt(Point point) {
    // A hidden or mouse-disabled control is never hit.
    return visible_ && mouseEnabled_ && rect_.Contains(point) ? this : nullptr;
}

void Control::ForEach(const std::function<void(Control&)>& visit) {
    visit(*this);
}

void Control::Paint(Painter& painter) {
    // An empty rect skips everything, including children and the focus ring.
    if (rect_.IsEmpty()) {
        return;
    }
    // The clip keeps the background, image, text, children and border inside the rect, rounded by
    // borderRound_. The ring is drawn after PopClip because it lies 3 pixels outside rect_.
    painter.PushClip(rect_, borderRound_);
    PaintBackground(painter);
    PaintStatusImage(painter);
    PaintText(painter);
    PaintChildren(painter);
    // The border is drawn only when its size is positive and the alpha byte of its color is
    // nonzero.
    if (borderSize_ > 0 && (borderColor_ >> 24) != 0) {
        painter.FrameRect(rect_, borderColor_, borderSize_);
    }
    painter.PopClip();
    // A control the keyboard reached shows a ring; a focusable row shows it while the focus is
    // on the row or on one of its controls.
    if (manager_->IsFocusMarked() && IsKeyboardFocusable() && manager_->HoldsFocus(this)) {
        painter.FocusRect(FocusRingRect());
    }
}

Rect Control::FocusRingRect() const {
    constexpr int kOutside = 3;
    return {rect_.left - kOutside, rect_.top - kOutside, rect_.right + kOutside,
            rect_.bottom + kOutside};
}

void Control::PaintBackground(Painter& painter) {
    // The hot color needs a nonzero alpha, an enabled control and the pointer over this control or
    // one of its descendants. A zero-alpha result paints no fill.
    Argb fill = (hotBkColor_ >> 24) != 0 && IsEnabled() && IsMouseOver() ? hotBkColor_ : bkColor_;
    if ((fill >> 24) != 0) {
        painter.FillRect(rect_, fill);
    }
    // The background image is drawn over the fill.
    painter.DrawImage(rect_, bkImage_);
}

void Control::PaintStatusImage(Painter&) {}
void Control::PaintText(Painter&) {}
void Control::PaintChildren(Painter&) {}

// The wheel and keys a control does not use go on to its parents (a list scrolls, a row moves
// the focus to its neighbour).
void Control::DoEvent(ControlEvent& event) {
    // The wheel bubbles even after it is handled; a key bubbles only while it is unhandled. Each
    // parent's DoEvent may pass the event on further.
    bool bubbles = event.type == ControlEvent::Type::ScrollWheel ||
                   (event.type == ControlEvent::Type::KeyDown && !event.handled);
    if (bubbles && parent_ != nullptr) {
        parent_->DoEvent(event);
    }
}

bool Control::IsMouseOver() const {
    // The walk goes up from the manager's hot control, so a container also counts as under the
    // mouse when one of its descendants is hot.
    for (const Control* hot = manager_ != nullptr ? manager_->GetHot() : nullptr; hot != nullptr;
         hot = hot->GetParent()) {
        if (hot == this) {
            return true;
        }
    }
    return false;
}

bool Control::IsFocused() const {
    return manager_ != nullptr && manager_->GetFocus() == this;
}

void Control::Invalidate() {
    if (manager_ != nullptr) {
        manager_->Invalidate();
    }
}

void Control::NeedLayout() {
    if (manager_ != nullptr) {
        manager_->NeedLayout();
    }
}

}  // namespace kit
