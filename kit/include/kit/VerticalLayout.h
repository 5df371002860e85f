// Stacks its in-flow children top to bottom; children without a fixed height share the rest.
#pragma once

#include "kit/Container.h"

namespace kit {

class VerticalLayout : public Container {
public:
    std::u16string_view GetClass() const override { return u"VerticalLayout"; }

protected:
    void LayoutFlow(const Rect& area) override;
};

}  // namespace kit
