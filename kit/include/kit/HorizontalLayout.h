// Lines its in-flow children up left to right; children without a fixed width share the rest.
#pragma once

#include "kit/LinearLayout.h"

namespace kit {

class HorizontalLayout : public LinearLayout {
public:
    HorizontalLayout() : LinearLayout(true) {}
    std::u16string_view GetClass() const override { return u"HorizontalLayout"; }
};

}  // namespace kit
