// A block of text that wraps at word boundaries, top-aligned.
#pragma once

#include "kit/Label.h"

namespace kit {

class Text : public Label {
public:
    Text() { SetTextStyle(kWordBreak); }
    std::u16string_view GetClass() const override { return u"Text"; }
};

}  // namespace kit
