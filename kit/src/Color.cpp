/*
 * Parses color text of the form "#" plus six or eight hex digits into an Argb value, and gives
 * nothing for any other form.
 */
#include "kit/Color.h"

#include <charconv>

namespace kit {

std::optional<Argb> ParseColor(std::string_view text) {
    if (text.empty() || text.front() != '#' || (text.size() != 7 && text.size() != 9)) {
        return std::nullopt;
    }
    Argb value = 0;
    auto [end, error] = std::from_chars(text.data() + 1, text.data() + text.size(), value, 16);
    // Text with trailing non-hex characters is rejected because parsing must consume every
    // character after "#".
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    // Six digits get an opaque alpha byte: "#336699" becomes 0xFF336699. Eight digits are kept
    // exactly as written.
    return text.size() == 7 ? (0xFF000000u | value) : value;
}

}  // namespace kit
