// A single line of text (by default vertically centred, left-aligned).
#pragma once

#include "kit/Control.h"

namespace kit {

class Label : public Control {
public:
    std::u16string_view GetClass() const override { return u"Label"; }
    void SetAttribute(std::string_view name, std::string_view value) override;

protected:
    void PaintText(Painter& painter) override;
};

}  // namespace kit
