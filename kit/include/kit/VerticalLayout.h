// Stacks its in-flow children top to bottom; children without a fixed height share the rest.
#pragma once

#include "kit/LinearLayout.h"

namespace kit {

class VerticalLayout : public LinearLayout {
public:
    VerticalLayout() : LinearLayout(false) {}
    std::u16string_view GetClass() const override { return u"VerticalLayout"; }
};

}  // namespace kit
