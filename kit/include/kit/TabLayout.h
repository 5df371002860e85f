// Shows exactly one of its children (the selected page) over its whole area.
#pragma once

#include "kit/Container.h"

namespace kit {

class TabLayout : public Container {
public:
    std::u16string_view GetClass() const override { return u"TabLayout"; }

    int GetCurSel() const { return selected_; }
    // False when the index is out of range.
    bool SelectItem(int index);
    bool SelectItem(const Control* page) { return SelectItem(GetItemIndex(page)); }

    void SetAttribute(std::string_view name, std::string_view value) override;
    bool IsChildShown(const Control& child) const override;

private:
    int selected_ = 0;
};

}  // namespace kit
