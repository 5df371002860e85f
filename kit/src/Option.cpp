/*
 * Option is a selectable button that can join a named group kept by its PaintManager, where
 * selecting one member deselects the others. Membership is registered with the manager the option
 * currently has, so SetGroup, SetManager and the destructor each leave the old group before
 * anything changes.
 */
#include "kit/Option.h"

#include "kit/PaintManager.h"
#include "kit/Painter.h"

namespace kit {

// Unregisters so the manager's group list keeps no pointer to a destroyed option.
Option::~Option() {
    if (GetManager() != nullptr && !group_.empty()) {
        GetManager()->RemoveOptionGroup(group_, this);
    }
}

void Option::Selected(bool selected, bool notify) {
    if (selected_ == selected) {
        return;
    }
    selected_ = selected;
    Invalidate();
    PaintManager* manager = GetManager();
    if (manager == nullptr) {
        return;
    }
    if (!group_.empty()) {
        if (!selected_) {
            return;  // only the newly selected member of a group reports
        }
        // Each other member is grouped and is being deselected, so its call returns before
        // notifying, and this loop sends no notifications of its own.
        for (Option* other : manager->GetOptionGroup(group_)) {
            if (other != this) {
                other->Selected(false, notify);
            }
        }
    }
    if (notify) {
        manager->SendNotify(this, u"selectchanged");
    }
}

void Option::SetGroup(std::u16string group) {
    if (GetManager() != nullptr && !group_.empty()) {
        GetManager()->RemoveOptionGroup(group_, this);
    }
    group_ = std::move(group);
    if (GetManager() != nullptr && !group_.empty()) {
        GetManager()->AddOptionGroup(group_, this);
    }
}

void Option::SetSelectedImage(std::u16string description) {
    selectedImage_ = std::move(description);
    Invalidate();
}

void Option::Activate() {
    Button::Activate();
    // A grouped option only ever selects itself on activation, so clicking it again keeps it on;
    // an option with no group toggles.
    Selected(group_.empty() ? !selected_ : true);
}

void Option::SetManager(PaintManager* manager, Control* parent) {
    // Leaves the old manager's group before reparenting, then joins the same group in the new
    // manager.
    if (GetManager() != nullptr && !group_.empty()) {
        GetManager()->RemoveOptionGroup(group_, this);
    }
    Button::SetManager(manager, parent);
    if (manager != nullptr && !group_.empty()) {
        manager->AddOptionGroup(group_, this);
    }
}

void Option::SetAttribute(std::string_view name, std::string_view value) {
    if (name == "group") {
        SetGroup(Utf16(value));
    } else if (name == "selected") {
        // Layout attributes set the state without sending selectchanged.
        Selected(ParseBool(value), false);
    } else if (name == "selectedimage") {
        SetSelectedImage(Utf16(value));
    } else if (name == "selectedhotimage") {
        selectedHotImage_ = Utf16(value);
    } else {
        Button::SetAttribute(name, value);
    }
}

// A selected option shows its selected picture instead of the state pictures.
void Option::PaintStatusImage(Painter& painter) {
    if (selected_) {
        const std::u16string& image =
            IsHot() && !selectedHotImage_.empty() ? selectedHotImage_ : selectedImage_;
        if (painter.DrawImage(rect_, image)) {
            return;
        }
    }
    Button::PaintStatusImage(painter);
}

}  // namespace kit
