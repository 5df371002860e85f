/*
 * A container that shows only the visible child at the selected index; any change of selection
 * requests a new layout.
 */
#include "kit/TabLayout.h"

namespace kit {

bool TabLayout::SelectItem(int index) {
    if (index < 0 || index >= GetCount()) {
        return false;
    }
    selected_ = index;
    NeedLayout();
    return true;
}

void TabLayout::SetAttribute(std::string_view name, std::string_view value) {
    if (name == "selectedid") {
        // Unlike SelectItem, this value is not range-checked; an index that matches no child
        // leaves every child hidden.
        selected_ = ParseInt(value);
        NeedLayout();
    } else {
        Container::SetAttribute(name, value);
    }
}

bool TabLayout::IsChildShown(const Control& child) const {
    return child.IsVisible() && GetItemIndex(&child) == selected_;
}

}  // namespace kit
