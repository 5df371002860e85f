/*
 * Lays out visible, non-floating children from left to right. Children that estimate a zero width
 * share the width left after fixed widths, padding and gaps. Each width is then clamped to the
 * child's minimum and maximum.
 */
#include "kit/HorizontalLayout.h"

#include <algorithm>

namespace kit {

void HorizontalLayout::LayoutFlow(const Rect& area) {
    std::vector<Control*> flow;
    int fixedTotal = 0;
    int flexible = 0;
    for (auto& child : children_) {
        if (child->IsFloat() || !IsChildShown(*child)) {
            continue;
        }
        flow.push_back(child.get());
        const Rect& pad = child->GetPadding();
        int width = child->EstimateSize({area.Width(), area.Height()}).cx;
        fixedTotal += pad.left + pad.right + width;
        flexible += width == 0 ? 1 : 0;
    }
    fixedTotal += GetChildPadding() * std::max(0, static_cast<int>(flow.size()) - 1);
    // Example: an area 300 wide with fixed children totalling 100 and two flexible children gives
    // each flexible child 100. Any remainder of the division goes unused, and a negative leftover
    // gives a share of 0.
    int share = flexible > 0 ? std::max(0, area.Width() - fixedTotal) / flexible : 0;
    int x = area.left;
    for (Control* child : flow) {
        const Rect& pad = child->GetPadding();
        Size size = child->EstimateSize({area.Width(), area.Height()});
        int width =
            std::clamp(size.cx > 0 ? size.cx : share, child->GetMinWidth(), child->GetMaxWidth());
        // A zero estimated height fills the area height minus vertical padding, capped at the
        // maximum height; no minimum height is applied.
        int height = std::min(size.cy > 0 ? size.cy : area.Height() - pad.top - pad.bottom,
                              child->GetMaxHeight());
        x += pad.left;
        child->SetPos({x, area.top + pad.top, x + width, area.top + pad.top + height});
        // Each step moves x past the child, its right padding and the gap between children.
        x += width + pad.right + GetChildPadding();
    }
}

}  // namespace kit
