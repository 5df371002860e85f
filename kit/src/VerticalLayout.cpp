/*
 * Stacks the shown, non-floating children from top to bottom. Children whose estimated height is
 * zero split the height left over after every fixed height, padding and gap.
 */
#include "kit/VerticalLayout.h"

#include <algorithm>

namespace kit {

void VerticalLayout::LayoutFlow(const Rect& area) {
    std::vector<Control*> flow;
    int fixedTotal = 0;
    int flexible = 0;
    for (auto& child : children_) {
        if (child->IsFloat() || !IsChildShown(*child)) {
            continue;
        }
        flow.push_back(child.get());
        const Rect& pad = child->GetPadding();
        int height = child->EstimateSize({area.Width(), area.Height()}).cy;
        fixedTotal += pad.top + pad.bottom + height;
        flexible += height == 0 ? 1 : 0;
    }
    fixedTotal += GetChildPadding() * std::max(0, static_cast<int>(flow.size()) - 1);
    // Example: area height 300, children estimating 50, 70 and 0, no padding, child padding 10:
    // fixedTotal = 120 + 10 * 2 = 140, one flexible child, so share = (300 - 140) / 1 = 160.
    int share = flexible > 0 ? std::max(0, area.Height() - fixedTotal) / flexible : 0;
    int y = area.top;
    for (Control* child : flow) {
        const Rect& pad = child->GetPadding();
        Size size = child->EstimateSize({area.Width(), area.Height()});
        // The share is clamped to the child's min and max height, so the stack may end short of or
        // past the area's bottom. A zero width estimate fills the area width less the horizontal
        // padding.
        int height =
            std::clamp(size.cy > 0 ? size.cy : share, child->GetMinHeight(), child->GetMaxHeight());
        int width = size.cx > 0 ? size.cx : area.Width() - pad.left - pad.right;
        y += pad.top;
        child->SetPos({area.left + pad.left, y, area.left + pad.left + width, y + height});
        y += height + pad.bottom + GetChildPadding();
    }
}

}  // namespace kit
