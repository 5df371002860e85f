// A single line of text (by default vertically centred, left-aligned).
#pragma once

#include "kit/Control.h"

namespace kit {

class Label : public Control {
public:
    std::u16string_view GetClass() const override { return u"Label"; }
    void SetAttribute(std::string_view name, std::string_view value) override;
    // A text cut with "…" shows whole in the tooltip (unless the label has one of its own).
    std::u16string GetShownToolTip() const override;

protected:
    void PaintText(Painter& painter) override;

private:
    bool cut_ = false;  // the last paint did not fit the whole text
};

}  // namespace kit
