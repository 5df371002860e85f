// One row of a list: a horizontal layout that holds child controls. A row that takes the
// keyboard (IsKeyboardFocusable) is reached by Tab as one stop for its whole list and moved
// between with the arrow keys; its own controls are then reached through the row's keys.
#pragma once

#include "kit/HorizontalLayout.h"

namespace kit {

class ListContainerElement : public HorizontalLayout {
public:
    std::u16string_view GetClass() const override { return u"ListContainerElement"; }
    // The ring goes inside the row: the rows above and below paint over anything outside.
    Rect FocusRingRect() const override { return rect_; }
};

}  // namespace kit
