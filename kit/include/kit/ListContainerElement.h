// One row of a list: a horizontal layout that holds child controls.
#pragma once

#include "kit/HorizontalLayout.h"

namespace kit {

class ListContainerElement : public HorizontalLayout {
public:
    std::u16string_view GetClass() const override { return u"ListContainerElement"; }
};

}  // namespace kit
