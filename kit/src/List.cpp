/*
 * A vertically scrolling list. Its children are rows, stacked by estimated height and shifted up
 * by scrollPos_, below an optional header container held outside the children. A scroll bar on the
 * right appears only when it is enabled and the content is taller than the viewport. The track and
 * thumb are derived from contentHeight_, which LayoutFlow computes, so geometry queries reflect
 * the last layout. Wheel, track clicks and thumb drags change scrollPos_ through SetScrollPos,
 * which requests a new layout, and Up, Down, Home and End move keyboard focus between rows.
 */
#include "kit/List.h"

#include <algorithm>

#include "AttributeList.h"
#include "kit/Messages.h"
#include "kit/PaintManager.h"
#include "kit/Painter.h"

namespace kit {

namespace {

// Pixels scrolled per wheel step; a positive step scrolls up.
constexpr int kWheelStepPixels = 60;
constexpr int kMinThumbHeight = 20;

}  // namespace

// The header is bound to the list's current manager, with the list as its parent, whether it is
// set before or after the list joins a manager.
void List::SetHeader(std::unique_ptr<Container> header) {
    header_ = std::move(header);
    if (header_) {
        header_->SetManager(GetManager(), this);
    }
    NeedLayout();
}

void List::SetManager(PaintManager* manager, Control* parent) {
    Container::SetManager(manager, parent);
    if (header_) {
        header_->SetManager(manager, this);
    }
    // Runs on every attach, so the keys of the manager's default VScrollBar style are applied over
    // any set earlier by vscrollbarstyle. It runs only if the scroll bar is enabled at that
    // moment.
    if (scrollBarEnabled_ && manager != nullptr) {
        if (const std::string* style = manager->GetDefaultAttributeList(u"VScrollBar")) {
            ApplyScrollBarStyle(*style);
        }
    }
}

void List::SetAttribute(std::string_view name, std::string_view value) {
    if (name == "vscrollbar") {
        scrollBarEnabled_ = ParseBool(value);
    } else if (name == "vscrollbarstyle") {
        ApplyScrollBarStyle(value);
    } else if (name == "header") {
        if (header_) {
            // Any value but hidden shows the header; with no header attached yet the attribute
            // does nothing.
            header_->SetVisible(value != "hidden");
        }
    } else {
        Container::SetAttribute(name, value);
    }
}

// Reads the attributes of a scroll bar style: width, thumbnormalimage, bknormalimage.
void List::ApplyScrollBarStyle(std::string_view list) {
    ForEachAttribute(list, [this](std::string_view key, std::string_view value) {
        if (key == "width") {
            scrollBarWidth_ = ParseInt(value);
        } else if (key == "thumbnormalimage") {
            thumbImage_ = Utf16(value);
        } else if (key == "bknormalimage") {
            trackImage_ = Utf16(value);
        }
    });
}

int List::GetScrollRange() const {
    // The viewport excludes a visible header. Example: inner height 300, header 30 and content 500
    // give a range of 230.
    int viewport =
        InnerArea().Height() - (header_ && header_->IsVisible() ? header_->GetFixedHeight() : 0);
    return std::max(0, contentHeight_ - viewport);
}

void List::SetScrollPos(int pos) {
    // The position is clamped to 0 through the range, and an unchanged position skips the
    // relayout.
    pos = std::clamp(pos, 0, GetScrollRange());
    if (pos != scrollPos_) {
        scrollPos_ = pos;
        NeedLayout();
    }
}

void List::EnsureVisible(const Control* row) {
    if (row == nullptr) {
        return;
    }
    // This viewport is the whole inner area, header included.
    Rect viewport = InnerArea();
    const Rect& pos = row->GetPos();
    // Scrolls by the least amount that brings the row's out-of-view edge back inside, checking the
    // top edge first.
    if (pos.top < viewport.top) {
        SetScrollPos(scrollPos_ - (viewport.top - pos.top));
    } else if (pos.bottom > viewport.bottom) {
        SetScrollPos(scrollPos_ + (pos.bottom - viewport.bottom));
    }
}

void List::ScrollIntoView(Control& control) {
    PaintManager* manager = control.GetManager();
    // Walks up from the control toward the root. Each enclosing List scrolls the child on the path
    // into view and lays out at once, so lists further out see the updated row positions.
    for (Control* child = &control; child->GetParent() != nullptr; child = child->GetParent()) {
        if (auto* list = dynamic_cast<List*>(child->GetParent())) {
            list->EnsureVisible(child);
            if (manager != nullptr) {
                manager->LayoutIfNeeded();
            }
        }
    }
}

void List::LayoutFlow(const Rect& area) {
    Rect rows = area;
    if (header_ && header_->IsVisible()) {
        int height = header_->GetFixedHeight();
        header_->SetPos({area.left, area.top, area.right, area.top + height});
        rows.top += height;
    }
    // The first pass measures rows at full width, before the scroll bar's width is known; the
    // second pass estimates again at the final width.
    contentHeight_ = 0;
    for (auto& child : children_) {
        if (!child->IsFloat() && IsChildShown(*child)) {
            contentHeight_ += child->EstimateSize({rows.Width(), rows.Height()}).cy;
        }
    }
    // Repeats the clamp from SetScrollPos, because the content or the area may have shrunk since
    // the position was set.
    scrollPos_ = std::clamp(scrollPos_, 0, std::max(0, contentHeight_ - rows.Height()));
    // Rows lose the scroll bar's width only while the bar is shown.
    int width = rows.Width() - (GetScrollRange() > 0 && scrollBarEnabled_ ? scrollBarWidth_ : 0);
    // Rows start scrollPos_ pixels above the top, so rows scrolled out of view get positions
    // outside the area.
    int y = rows.top - scrollPos_;
    for (auto& child : children_) {
        if (child->IsFloat() || !IsChildShown(*child)) {
            continue;
        }
        int height = child->EstimateSize({width, rows.Height()}).cy;
        child->SetPos({rows.left, y, rows.left + width, y + height});
        y += height;
    }
}

Rect List::ScrollBarRect() const {
    if (!scrollBarEnabled_ || GetScrollRange() == 0) {
        return {};
    }
    Rect area = InnerArea();
    if (header_ && header_->IsVisible()) {
        area.top += header_->GetFixedHeight();
    }
    return {area.right - scrollBarWidth_, area.top, area.right, area.bottom};
}

Rect List::ThumbRect() const {
    Rect track = ScrollBarRect();
    if (track.IsEmpty()) {
        return {};
    }
    int viewport = track.Height();
    // Thumb height is the track height times viewport over content, at least kMinThumbHeight; for
    // example, a 200 track over 800 content gives 50. Its top moves across the remaining track in
    // proportion to scrollPos_ over the range.
    int thumb = std::max(kMinThumbHeight, viewport * viewport / std::max(1, contentHeight_));
    int top = track.top + (viewport - thumb) * scrollPos_ / std::max(1, GetScrollRange());
    return {track.left, top, track.right, top + thumb};
}

Control* List::FindControl(std::u16string_view name) {
    if (Control* found = Container::FindControl(name)) {
        return found;
    }
    // The header is searched only after the rows.
    return header_ ? header_->FindControl(name) : nullptr;
}

Control* List::FindControlAt(Point point) {
    if (!IsVisible() || !rect_.Contains(point)) {
        return nullptr;
    }
    // The whole scroll bar strip answers as the list itself, so the list receives the bar's clicks
    // and drags.
    if (ScrollBarRect().Contains(point)) {
        return this;
    }
    if (header_ && header_->IsVisible() && header_->GetPos().Contains(point)) {
        return header_->FindControlAt(point);
    }
    return Container::FindControlAt(point);
}

void List::DoEvent(ControlEvent& event) {
    Rect track = ScrollBarRect();
    switch (event.type) {
        case ControlEvent::Type::ScrollWheel:
            SetScrollPos(scrollPos_ - event.wheelSteps * kWheelStepPixels);
            break;
        case ControlEvent::Type::ButtonDown: {
            Rect thumb = ThumbRect();
            if (thumb.Contains(event.point)) {
                // Remembers where inside the thumb it was grabbed; thumbGrab_ of -1 means no drag
                // is in progress.
                thumbGrab_ = event.point.y - thumb.top;
            } else if (track.Contains(event.point)) {
                // A click on the track outside the thumb pages by one track height toward the
                // click.
                SetScrollPos(scrollPos_ + (event.point.y < thumb.top ? -1 : 1) * track.Height());
            }
            break;
        }
        case ControlEvent::Type::MouseMove:
            if (thumbGrab_ >= 0) {
                int travel = track.Height() - ThumbRect().Height();
                int top = event.point.y - thumbGrab_ - track.top;
                // Maps the thumb top's offset within its travel back to a scroll position.
                // Example: travel 150, range 600 and the thumb top 75 pixels below the track top
                // give 300.
                SetScrollPos(travel > 0 ? top * GetScrollRange() / travel : 0);
            }
            break;
        case ControlEvent::Type::ButtonUp:
            thumbGrab_ = -1;
            break;
        case ControlEvent::Type::KeyDown:
            // Keys not used for row focus go to the container, returning early so handled is left
            // as the container set it.
            if (!MoveRowFocus(event.key)) {
                Container::DoEvent(event);
                return;
            }
            event.handled = true;
            break;
        default:
            Container::DoEvent(event);
    }
}

bool List::MoveRowFocus(int key) {
    PaintManager* manager = GetManager();
    if (manager == nullptr || (key != VK_UP && key != VK_DOWN && key != VK_HOME && key != VK_END)) {
        return false;
    }
    std::vector<Control*> rows;
    int current = -1;
    for (auto& child : children_) {
        // Only focusable, enabled, shown rows count; if none of them holds focus, the key is not
        // taken.
        if (child->IsKeyboardFocusable() && child->IsEnabled() && IsChildShown(*child)) {
            if (manager->HoldsFocus(child.get())) {
                current = static_cast<int>(rows.size());
            }
            rows.push_back(child.get());
        }
    }
    if (rows.empty() || current < 0) {
        return false;
    }
    int last = static_cast<int>(rows.size()) - 1;
    int target = key == VK_HOME ? 0 : key == VK_END ? last : current + (key == VK_UP ? -1 : 1);
    // The target index is clamped, so Up on the first row or Down on the last focuses that same
    // row again.
    manager->FocusByKeyboard(*rows[std::clamp(target, 0, last)]);
    return true;
}

void List::PaintChildren(Painter& painter) {
    // The header is painted first, then the rows, then the scroll bar on top of them.
    if (header_ && header_->IsVisible()) {
        header_->Paint(painter);
    }
    Container::PaintChildren(painter);
    Rect track = ScrollBarRect();
    if (!track.IsEmpty()) {
        painter.DrawImage(track, trackImage_);
        painter.DrawImage(ThumbRect(), thumbImage_);
    }
}

}  // namespace kit
