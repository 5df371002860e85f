/*
 * Container owns its children as unique_ptrs in a vector whose order is the paint order. Adding a
 * child attaches it to this container's manager with this container as its parent. RemoveAt
 * destroys the child, while Take hands ownership back after reaping the subtree from the manager.
 * SetPos lays out the non-floating children inside the inset area, then places the floating
 * children relative to the container's top-left. Hit testing walks the children from back to
 * front, so the child painted last wins.
 */
#include "kit/Container.h"

#include <algorithm>

#include "kit/PaintManager.h"
#include "kit/Painter.h"

namespace kit {

Control* Container::Add(std::unique_ptr<Control> control) {
    return AddAt(std::move(control), GetCount());
}

Control* Container::AddAt(std::unique_ptr<Control> control, int index) {
    // An index equal to GetCount appends. A null control or an out-of-range index returns nullptr,
    // and the control passed in is destroyed together with the parameter.
    if (!control || index < 0 || index > GetCount()) {
        return nullptr;
    }
    Control* raw = control.get();
    // The manager and parent are set before the insertion, so the child is already attached when
    // the layout request is made.
    raw->SetManager(GetManager(), this);
    children_.insert(children_.begin() + index, std::move(control));
    NeedLayout();
    return raw;
}

bool Container::Remove(Control* control) {
    // A control that is not a child gives index -1, which RemoveAt rejects and reports as false.
    return RemoveAt(GetItemIndex(control));
}

std::unique_ptr<Control> Container::Take(Control* control) {
    const int index = GetItemIndex(control);
    if (index < 0) {
        return nullptr;
    }
    // Ownership is moved out before the erase so that erasing the slot does not destroy the
    // control.
    std::unique_ptr<Control> taken = std::move(children_[static_cast<size_t>(index)]);
    children_.erase(children_.begin() + index);
    if (PaintManager* manager = GetManager(); manager != nullptr) {
        // Out of the tree it can be neither hot, focused nor captured.
        taken->ForEach([manager](Control& part) { manager->ReapControl(&part); });
    }
    // The parent becomes null but the manager stays set, so the taken control's Invalidate and
    // NeedLayout still reach the manager.
    taken->SetManager(GetManager(), nullptr);
    NeedLayout();
    return taken;
}

bool Container::RemoveAt(int index) {
    if (index < 0 || index >= GetCount()) {
        return false;
    }
    // Erasing destroys the child, and its destructor reaps it from the manager.
    children_.erase(children_.begin() + index);
    NeedLayout();
    return true;
}

void Container::RemoveAll() {
    // Children are destroyed from last to first.
    while (!children_.empty()) {
        children_.pop_back();
    }
    NeedLayout();
}

Control* Container::GetItemAt(int index) const {
    return index >= 0 && index < GetCount() ? children_[static_cast<size_t>(index)].get() : nullptr;
}

int Container::GetItemIndex(const Control* control) const {
    for (size_t i = 0; i < children_.size(); ++i) {
        if (children_[i].get() == control) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void Container::SetInset(const Rect& inset) {
    inset_ = inset;
    NeedLayout();
}

void Container::SetManager(PaintManager* manager, Control* parent) {
    Control::SetManager(manager, parent);
    for (auto& child : children_) {
        child->SetManager(manager, this);
    }
}

Rect Container::InnerArea() const {
    return {rect_.left + inset_.left, rect_.top + inset_.top, rect_.right - inset_.right,
            rect_.bottom - inset_.bottom};
}

void Container::SetPos(const Rect& rect) {
    Control::SetPos(rect);
    LayoutFlow(InnerArea());
    PlaceFloating(rect_);
}

// Every shown, non-floating child gets the whole area minus its own padding, so these children
// overlap. A positive estimated width or height trims the box from its top-left, and zero keeps
// the full extent. For example, area {0,0,200,100} with padding 5 on every side and an estimate of
// {50,0} gives the box {5,5,55,95}.
void Container::LayoutFlow(const Rect& area) {
    for (auto& child : children_) {
        if (child->IsFloat() || !IsChildShown(*child)) {
            continue;
        }
        const Rect& pad = child->GetPadding();
        Rect box{area.left + pad.left, area.top + pad.top, area.right - pad.right,
                 area.bottom - pad.bottom};
        Size size = child->EstimateSize({box.Width(), box.Height()});
        if (size.cx > 0) {
            box.right = box.left + size.cx;
        }
        if (size.cy > 0) {
            box.bottom = box.top + size.cy;
        }
        child->SetPos(box);
    }
}

void Container::PlaceFloating(const Rect& area) {
    for (auto& child : children_) {
        if (child->IsFloat() && IsChildShown(*child)) {
            // The float position is relative to the container. A container at (100,40) with float
            // position {10,10,60,30} places the child at {110,50,160,70}.
            child->SetPos(child->GetFloatPos().Offset(area.left, area.top));
        }
    }
}

void Container::SetAttribute(std::string_view name, std::string_view value) {
    if (name == "inset") {
        // A malformed inset resets the inset to an empty rect instead of keeping the old one.
        SetInset(ParseRect(value).value_or(Rect{}));
    } else if (name == "childpadding") {
        // Non-numeric text gives 0, through ParseInt.
        childPadding_ = ParseInt(value);
        NeedLayout();
    } else {
        Control::SetAttribute(name, value);
    }
}

Control* Container::FindControl(std::u16string_view name) {
    // The search is pre-order: this container's own name is checked first, then each child's
    // subtree in order, and the first match is returned.
    if (Control* self = Control::FindControl(name)) {
        return self;
    }
    for (auto& child : children_) {
        if (Control* found = child->FindControl(name)) {
            return found;
        }
    }
    return nullptr;
}

Control* Container::FindControlAt(Point point) {
    if (!IsVisible() || !rect_.Contains(point)) {
        return nullptr;
    }
    // Walking in reverse lets the topmost child claim the point first. When no child is hit, the
    // container itself is tested, which needs it to be visible and mouse-enabled.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        if (!IsChildShown(**it)) {
            continue;
        }
        if (Control* hit = (*it)->FindControlAt(point)) {
            return hit;
        }
    }
    return Control::FindControlAt(point);
}

void Container::ForEach(const std::function<void(Control&)>& visit) {
    visit(*this);
    for (auto& child : children_) {
        child->ForEach(visit);
    }
}

void Container::PaintChildren(Painter& painter) {
    for (auto& child : children_) {
        // Children whose rect does not overlap the container's rect are skipped.
        if (IsChildShown(*child) && !child->GetPos().Intersect(rect_).IsEmpty()) {
            child->Paint(painter);
        }
    }
}

}  // namespace kit
