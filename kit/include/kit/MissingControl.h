// A control the program works with is not in its loaded layout, or is not of the kind the
// program uses it as. The skin does not fit the program then: a window that binds its controls
// when it is created stops instead of running with parts that do nothing.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "kit/PaintManager.h"

namespace kit {

class MissingControl : public std::runtime_error {
public:
    // `foundKind` is the class of the control found under that name; empty when none was.
    MissingControl(std::u16string_view name, std::u16string_view foundKind);

    const std::u16string& Name() const { return name_; }

private:
    std::u16string name_;
};

// The layout's control of that name as a T; throws MissingControl when the layout has none or
// the one it has is not a T.
template <typename T = Control>
T& RequireControl(const PaintManager& manager, std::u16string_view name) {
    Control* control = manager.FindControl(name);
    auto* typed = dynamic_cast<T*>(control);
    if (typed == nullptr) {
        throw MissingControl(name, control != nullptr ? control->GetClass() : u"");
    }
    return *typed;
}

}  // namespace kit
