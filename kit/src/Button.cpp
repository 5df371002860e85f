/*
 * Button is a clickable Label that draws one of four image descriptions (normal, hot, pushed,
 * disabled) according to its hot_ and pushed_ flags. DoEvent updates those flags from mouse events
 * and calls Invalidate so the new state is painted. A press released inside the button, or Space
 * or Return while it is enabled, calls Activate, which sends a "click" notification through the
 * paint manager. Markup attributes for the four images go to their setters, and every other
 * attribute goes to Label.
 */
#include "kit/Button.h"

#include "kit/Messages.h"
#include "kit/PaintManager.h"
#include "kit/Painter.h"

namespace kit {

void Button::SetNormalImage(std::u16string description) {
    normalImage_ = std::move(description);
    Invalidate();
}

void Button::SetHotImage(std::u16string description) {
    hotImage_ = std::move(description);
    Invalidate();
}

void Button::SetPushedImage(std::u16string description) {
    pushedImage_ = std::move(description);
    Invalidate();
}

void Button::SetDisabledImage(std::u16string description) {
    disabledImage_ = std::move(description);
    Invalidate();
}

// With no manager attached nothing is sent, so a detached button cannot report a click.
void Button::Activate() {
    if (PaintManager* manager = GetManager()) {
        manager->SendNotify(this, u"click");
    }
}

void Button::SetAttribute(std::string_view name, std::string_view value) {
    if (name == "normalimage") {
        SetNormalImage(Utf16(value));
    } else if (name == "hotimage") {
        SetHotImage(Utf16(value));
    } else if (name == "pushedimage") {
        SetPushedImage(Utf16(value));
    } else if (name == "disabledimage") {
        SetDisabledImage(Utf16(value));
    } else {
        Label::SetAttribute(name, value);
    }
}

// Clearing both flags on disable means a re-enabled button does not paint as hot or pushed from
// before. It also means a ButtonUp that arrives after re-enabling cannot complete a press that
// began earlier.
void Button::SetEnabled(bool enabled) {
    if (!enabled) {
        hot_ = false;
        pushed_ = false;
    }
    Label::SetEnabled(enabled);
}

void Button::DoEvent(ControlEvent& event) {
    switch (event.type) {
        case ControlEvent::Type::MouseEnter:
            // Hot follows the enabled state, so entering a disabled button leaves it not hot.
            hot_ = IsEnabled();
            Invalidate();
            break;
        case ControlEvent::Type::MouseLeave:
            hot_ = false;
            Invalidate();
            break;
        case ControlEvent::Type::ButtonDown:
            pushed_ = IsEnabled();
            Invalidate();
            break;
        case ControlEvent::Type::KeyDown:
            // Only an enabled button takes Space or Return and marks the event handled. Other keys
            // go to Label::DoEvent, whose base passes unhandled keys on to the parents.
            if ((event.key == VK_SPACE || event.key == VK_RETURN) && IsEnabled()) {
                event.handled = true;
                Activate();  // may destroy this control
                // Leaving the switch right away keeps any member from being touched after
                // Activate.
                break;
            }
            Label::DoEvent(event);
            break;
        case ControlEvent::Type::ButtonUp: {
            // A click completes only if the press began on this button, it is still enabled and
            // the release lies inside rect_. Pressing inside, dragging out and releasing outside
            // gives no click. The decision is taken before pushed_ is cleared and before Activate,
            // because Activate may destroy the control.
            bool completes = pushed_ && IsEnabled() && rect_.Contains(event.point);
            pushed_ = false;
            Invalidate();
            if (completes) {
                Activate();  // may destroy this control
            }
            break;
        }
        default:
            Label::DoEvent(event);
    }
}

const std::u16string& Button::StateImage() const {
    // The state priority is disabled, then pushed, then hot, then normal.
    const std::u16string* image = &normalImage_;
    if (!IsEnabled()) {
        image = &disabledImage_;
    } else if (pushed_) {
        image = &pushedImage_;
    } else if (hot_) {
        image = &hotImage_;
    }
    // An empty state image falls back to the normal one. For example, a disabled button with no
    // disabled image still shows normalImage_.
    return image->empty() ? normalImage_ : *image;
}

void Button::PaintStatusImage(Painter& painter) {
    painter.DrawImage(rect_, StateImage());
}

}  // namespace kit
