#include "kit/Edit.h"

#include "kit/Messages.h"
#include "kit/PaintManager.h"
#include "kit/Painter.h"

namespace kit {

void Edit::SetText(std::u16string text) {
    if (static_cast<int>(text.size()) > maxChar_) {
        text.resize(static_cast<size_t>(maxChar_));
    }
    caret_ = text.size();
    Label::SetText(std::move(text));
}

bool Edit::IsShowingPlaceholder() const {
    return !IsFocused() && !placeholder_.empty() &&
           (GetText().empty() || GetText() == placeholder_);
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

void Edit::Insert(char16_t ch) {
    if (static_cast<int>(GetText().size()) >= maxChar_) {
        return;
    }
    std::u16string text = GetText();
    text.insert(caret_, 1, ch);
    size_t caret = caret_ + 1;
    Label::SetText(std::move(text));
    caret_ = caret;
    GetManager()->SendNotify(this, u"textchanged");
}

void Edit::Erase(size_t at) {
    std::u16string text = GetText();
    text.erase(at, 1);
    Label::SetText(std::move(text));
    caret_ = at;
    GetManager()->SendNotify(this, u"textchanged");
}

void Edit::DoEvent(ControlEvent& event) {
    PaintManager* manager = GetManager();
    switch (event.type) {
        case ControlEvent::Type::SetFocus:
            if (!placeholder_.empty() && GetText() == placeholder_) {
                Label::SetText(u"");
            }
            caret_ = GetText().size();
            Invalidate();
            manager->SendNotify(this, u"setfocus");
            break;
        case ControlEvent::Type::KillFocus:
            Invalidate();
            manager->SendNotify(this, u"killfocus");
            break;
        case ControlEvent::Type::Char:
            if (IsEnabled() && event.ch >= 0x20 && event.ch != 0x7F) {
                Insert(event.ch);
            }
            break;
        case ControlEvent::Type::KeyDown:
            if (!IsEnabled()) {
                break;
            }
            if (event.key == VK_BACK && caret_ > 0) {
                Erase(caret_ - 1);
            } else if (event.key == VK_DELETE && caret_ < GetText().size()) {
                Erase(caret_);
            } else if (event.key == VK_LEFT && caret_ > 0) {
                --caret_;
            } else if (event.key == VK_RIGHT && caret_ < GetText().size()) {
                ++caret_;
            } else if (event.key == VK_HOME) {
                caret_ = 0;
            } else if (event.key == VK_END) {
                caret_ = GetText().size();
            } else if (event.key == VK_RETURN) {
                manager->SendNotify(this, u"return");
                break;
            }
            Invalidate();
            break;
        default:
            Label::DoEvent(event);
    }
}

void Edit::PaintText(Painter& painter) {
    Rect box{rect_.left + textPadding_.left, rect_.top + textPadding_.top,
             rect_.right - textPadding_.right, rect_.bottom - textPadding_.bottom};
    if (IsShowingPlaceholder()) {
        painter.DrawText(box, placeholder_, GetFont(), placeholderColor_, GetTextStyle());
        return;
    }
    Label::PaintText(painter);
    if (IsFocused()) {
        int x = box.left +
                painter.TextWidth(std::u16string_view(GetText()).substr(0, caret_), GetFont());
        painter.FillRect({x, box.top + 5, x + 1, box.bottom - 5}, textColor_);
    }
}

}  // namespace kit
