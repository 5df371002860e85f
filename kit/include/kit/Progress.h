// A horizontal bar: the back image over the whole control, the fore image over the part that
// the value fills.
#pragma once

#include "kit/Label.h"

namespace kit {

class Progress : public Label {
public:
    std::u16string_view GetClass() const override { return u"Progress"; }

    int GetMinValue() const { return min_; }
    int GetMaxValue() const { return max_; }
    void SetMinValue(int value);
    void SetMaxValue(int value);
    int GetValue() const { return value_; }
    // Clamped to the range.
    void SetValue(int value);
    void SetForeImage(std::u16string description);

    void SetAttribute(std::string_view name, std::string_view value) override;

protected:
    void PaintStatusImage(Painter& painter) override;

private:
    int min_ = 0;
    int max_ = 100;
    int value_ = 0;
    std::u16string foreImage_;
};

}  // namespace kit
