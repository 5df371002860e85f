// A clickable label with images for the normal, hot, pushed and disabled looks. A press and
// release inside it sends "click".
#pragma once

#include "kit/Label.h"

namespace kit {

class Button : public Label {
public:
    Button() { SetTextStyle(kAlignCenter | kVAlignCenter | kSingleLine); }
    std::u16string_view GetClass() const override { return u"Button"; }

    const std::u16string& GetNormalImage() const { return normalImage_; }
    void SetNormalImage(std::u16string description);
    void SetHotImage(std::u16string description);
    void SetPushedImage(std::u16string description);
    void SetDisabledImage(std::u16string description);
    bool IsHot() const { return hot_; }
    bool IsPushed() const { return pushed_; }

    // What a completed click does: sends "click".
    virtual void Activate();

    void SetAttribute(std::string_view name, std::string_view value) override;
    void SetEnabled(bool enabled) override;
    // Space and Enter press a focused button.
    bool IsKeyboardFocusable() const override { return true; }
    void DoEvent(ControlEvent& event) override;

protected:
    void PaintStatusImage(Painter& painter) override;
    // The image of the current state, falling back to the normal one.
    const std::u16string& StateImage() const;

private:
    std::u16string normalImage_;
    std::u16string hotImage_;
    std::u16string pushedImage_;
    std::u16string disabledImage_;
    bool hot_ = false;
    bool pushed_ = false;
};

}  // namespace kit
