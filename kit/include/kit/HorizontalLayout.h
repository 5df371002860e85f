// Lines its in-flow children up left to right; children without a fixed width share the rest.
#pragma once

#include "kit/Container.h"

namespace kit {

class HorizontalLayout : public Container {
public:
    std::u16string_view GetClass() const override { return u"HorizontalLayout"; }

protected:
    void LayoutFlow(const Rect& area) override;
};

}  // namespace kit
