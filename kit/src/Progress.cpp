/*
 * Progress is a label that fills a share of its width with a foreground image, in proportion to
 * where value lies between min and max.
 */
#include "kit/Progress.h"

#include <algorithm>

#include "kit/Painter.h"

namespace kit {

void Progress::SetMinValue(int value) {
    min_ = value;
    Invalidate();
}

void Progress::SetMaxValue(int value) {
    max_ = value;
    Invalidate();
}

void Progress::SetValue(int value) {
    // The value is clamped to the range in effect at the time of the call. Changing min or max
    // later does not clamp it again, and when max is below min the value becomes min.
    value_ = std::clamp(value, min_, std::max(min_, max_));
    Invalidate();
}

void Progress::SetForeImage(std::u16string description) {
    foreImage_ = std::move(description);
    Invalidate();
}

void Progress::SetAttribute(std::string_view name, std::string_view value) {
    if (name == "min") {
        SetMinValue(ParseInt(value));
    } else if (name == "max") {
        SetMaxValue(ParseInt(value));
    } else if (name == "value") {
        SetValue(ParseInt(value));
    } else if (name == "foreimage") {
        SetForeImage(Utf16(value));
    } else {
        Label::SetAttribute(name, value);
    }
}

void Progress::PaintStatusImage(Painter& painter) {
    if (max_ <= min_ || value_ <= min_) {
        return;
    }
    // For example, width 120, range 0 to 200 and value 50 fill 120 * 50 / 200 = 30 pixels.
    int filled = rect_.Width() * (value_ - min_) / (max_ - min_);
    painter.DrawImage({rect_.left, rect_.top, rect_.left + filled, rect_.bottom}, foreImage_);
}

}  // namespace kit
