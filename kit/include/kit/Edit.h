// A one-line text field. It takes the keyboard focus when clicked; typing sends
// "textchanged", Enter sends "return" and losing the focus sends "killfocus". While it has no
// focus and its text is empty or equal to the placeholder, the placeholder shows in its
// colour; gaining the focus clears a text equal to the placeholder.
#pragma once

#include "kit/Label.h"

namespace kit {

class Edit : public Label {
public:
    std::u16string_view GetClass() const override { return u"Edit"; }

    const std::u16string& GetPlaceholder() const { return placeholder_; }
    void SetPlaceholder(std::u16string text) { placeholder_ = std::move(text); }
    int GetMaxChar() const { return maxChar_; }
    void SetMaxChar(int count) { maxChar_ = count; }
    // Text is cut to the maximum length.
    void SetText(std::u16string text) override;
    bool IsShowingPlaceholder() const;

    bool IsKeyboardFocusable() const override { return true; }
    void SetAttribute(std::string_view name, std::string_view value) override;
    void DoEvent(ControlEvent& event) override;

protected:
    void PaintText(Painter& painter) override;

private:
    void Insert(char16_t ch);
    void Erase(size_t at);

    std::u16string placeholder_;
    Argb placeholderColor_ = 0xFFA7A6AA;
    int maxChar_ = 255;
    size_t caret_ = 0;
};

}  // namespace kit
