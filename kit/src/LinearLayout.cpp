/*
 * One flow routine serves both orientations. horizontal_ picks which Size component and which
 * padding edges lie along the axis, and the same two passes then run. The first pass sums fixed
 * lengths, padding and gaps, and counts children that estimate zero length. The second gives those
 * children an equal share of the rest, clamps each length to its minimum and maximum, and places
 * the children one after another.
 */
#include "kit/LinearLayout.h"

#include <algorithm>
#include <vector>

namespace kit {

namespace {

// A child's padding seen along the layout's axis (lead, trail) and across it.
struct AxisEdges {
    int lead;
    int trail;
    int crossLead;
    int crossTrail;
};

}  // namespace

void LinearLayout::LayoutFlow(const Rect& area) {
    // These helpers map a size or padding onto the axis, so the code below never needs to test the
    // orientation again.
    auto along = [this](Size size) { return horizontal_ ? size.cx : size.cy; };
    auto across = [this](Size size) { return horizontal_ ? size.cy : size.cx; };
    auto edges = [this](const Rect& pad) {
        return horizontal_ ? AxisEdges{pad.left, pad.right, pad.top, pad.bottom}
                           : AxisEdges{pad.top, pad.bottom, pad.left, pad.right};
    };
    Size available{area.Width(), area.Height()};
    std::vector<Control*> flow;
    int fixedTotal = 0;
    int flexible = 0;
    for (auto& child : children_) {
        if (child->IsFloat() || !IsChildShown(*child)) {
            continue;
        }
        flow.push_back(child.get());
        AxisEdges pad = edges(child->GetPadding());
        // The second pass calls EstimateSize again with the same available size and uses that
        // result for placement.
        int length = along(child->EstimateSize(available));
        fixedTotal += pad.lead + pad.trail + length;
        flexible += length == 0 ? 1 : 0;
    }
    fixedTotal += GetChildPadding() * std::max(0, static_cast<int>(flow.size()) - 1);
    // Leftover space is split by integer division and the remainder goes unused. A negative
    // leftover gives a share of 0, so flexible children fall back to their minimum length.
    int share = flexible > 0 ? std::max(0, along(available) - fixedTotal) / flexible : 0;
    int position = 0;
    for (Control* child : flow) {
        AxisEdges pad = edges(child->GetPadding());
        Size size = child->EstimateSize(available);
        int minLength = horizontal_ ? child->GetMinWidth() : child->GetMinHeight();
        int maxLength = horizontal_ ? child->GetMaxWidth() : child->GetMaxHeight();
        int maxBreadth = horizontal_ ? child->GetMaxHeight() : child->GetMaxWidth();
        int length = std::clamp(along(size) > 0 ? along(size) : share, minLength, maxLength);
        // A zero estimated breadth fills the cross extent minus the cross padding, capped by the
        // maximum; no minimum applies.
        int breadth = std::min(
            across(size) > 0 ? across(size) : across(available) - pad.crossLead - pad.crossTrail,
            maxBreadth);
        position += pad.lead;
        child->SetPos(
            horizontal_ ? Rect{area.left + position, area.top + pad.crossLead,
                               area.left + position + length, area.top + pad.crossLead + breadth}
                        : Rect{area.left + pad.crossLead, area.top + position,
                               area.left + pad.crossLead + breadth, area.top + position + length});
        // position is measured from the area's leading edge; each step adds the child's length,
        // its trailing padding and the gap between children.
        position += length + pad.trail + GetChildPadding();
    }
}

}  // namespace kit
