// An image description string: either a bare file name or key='value' pairs with the keys
// file, dest (where in the control, relative to its top-left corner), source (which part of
// the picture) and corner (borders kept unstretched: left, top, right, bottom).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kit/Geometry.h"

namespace kit {

struct ImageDescription {
    std::string file;  // UTF-8
    std::optional<Rect> dest;
    std::optional<Rect> source;
    Rect corner;

    static ImageDescription Parse(std::u16string_view text);
};

}  // namespace kit
