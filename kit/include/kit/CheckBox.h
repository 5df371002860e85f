// An option without a group: each click ticks or unticks it.
#pragma once

#include "kit/Option.h"

namespace kit {

class CheckBox : public Option {
public:
    std::u16string_view GetClass() const override { return u"CheckBox"; }
    bool GetCheck() const { return IsSelected(); }
    void SetCheck(bool checked, bool notify = true) { Selected(checked, notify); }
};

}  // namespace kit
