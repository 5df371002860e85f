// Colours as the layouts write them: #AARRGGBB (or #RRGGBB, opaque).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kit {

using Argb = uint32_t;

std::optional<Argb> ParseColor(std::string_view text);

inline double ColorChannel(Argb color, int shift) {
    return ((color >> shift) & 0xFF) / 255.0;
}

}  // namespace kit
