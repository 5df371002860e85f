/*
 * Parses comma-separated integer lists into Rect and Size, and intersects rectangles. ParseInts
 * allows spaces around each number; ParseRect then requires exactly four values and ParseSize
 * exactly two.
 */
#include "kit/Geometry.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace kit {

namespace {

// Reads comma-separated integers; nullopt on anything else.
std::optional<std::vector<int>> ParseInts(std::string_view text) {
    std::vector<int> values;
    size_t at = 0;
    while (true) {
        while (at < text.size() && text[at] == ' ') {
            ++at;
        }
        int value = 0;
        // from_chars takes an optional minus sign but no plus, and it fails on an empty field or
        // an out-of-range number. So text such as 1,,2, a trailing comma or empty text gives
        // nullopt.
        auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
        if (error != std::errc()) {
            return std::nullopt;
        }
        values.push_back(value);
        at = static_cast<size_t>(end - text.data());
        while (at < text.size() && text[at] == ' ') {
            ++at;
        }
        // Example: the text " 1, 2 " yields {1, 2}.
        if (at == text.size()) {
            return values;
        }
        if (text[at] != ',') {
            return std::nullopt;
        }
        ++at;
    }
}

}  // namespace

Rect Rect::Intersect(const Rect& other) const {
    Rect result{std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
                std::min(bottom, other.bottom)};
    // An empty overlap is returned as a default Rect instead of keeping inverted edges.
    if (result.IsEmpty()) {
        return {};
    }
    return result;
}

std::optional<Rect> ParseRect(std::string_view text) {
    auto values = ParseInts(text);
    if (!values || values->size() != 4) {
        return std::nullopt;
    }
    return Rect{(*values)[0], (*values)[1], (*values)[2], (*values)[3]};
}

std::optional<Size> ParseSize(std::string_view text) {
    auto values = ParseInts(text);
    if (!values || values->size() != 2) {
        return std::nullopt;
    }
    return Size{(*values)[0], (*values)[1]};
}

}  // namespace kit
