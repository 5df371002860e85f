// Lines its in-flow children up along one axis; children without a fixed length along it
// share what is left, each within its minimum and maximum.
#pragma once

#include "kit/Container.h"

namespace kit {

class LinearLayout : public Container {
protected:
    explicit LinearLayout(bool horizontal) : horizontal_(horizontal) {}
    void LayoutFlow(const Rect& area) override;

private:
    const bool horizontal_;
};

}  // namespace kit
