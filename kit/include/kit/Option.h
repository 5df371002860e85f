// A button that stays selected. Options of one group (per window) exclude each other; a click
// sends "click" and then, when the selection changed, "selectchanged".
#pragma once

#include "kit/Button.h"

namespace kit {

class Option : public Button {
public:
    ~Option() override;
    std::u16string_view GetClass() const override { return u"Option"; }

    bool IsSelected() const { return selected_; }
    // Selecting one option of a group unselects the others; sends "selectchanged" when the
    // state changes and `notify` holds.
    void Selected(bool selected, bool notify = true);
    const std::u16string& GetGroup() const { return group_; }
    void SetGroup(std::u16string group);
    void SetSelectedImage(std::u16string description);
    const std::u16string& GetSelectedImage() const { return selectedImage_; }

    void Activate() override;
    void SetManager(PaintManager* manager, Control* parent) override;
    void SetAttribute(std::string_view name, std::string_view value) override;

protected:
    void PaintStatusImage(Painter& painter) override;

private:
    std::u16string group_;
    std::u16string selectedImage_;
    std::u16string selectedHotImage_;
    bool selected_ = false;
};

}  // namespace kit
