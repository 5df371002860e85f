// Plain geometry records of the kit and the parsers for their layout spellings.
#pragma once

#include <optional>
#include <string_view>

namespace kit {

struct Point {
    int x = 0;
    int y = 0;
};

struct Size {
    int cx = 0;
    int cy = 0;
};

// Edges, right and bottom exclusive.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(Point p) const {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    Rect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    Rect Intersect(const Rect& other) const;
    bool operator==(const Rect&) const = default;
};

// Reads "a,b,c,d" (spaces allowed); nullopt unless exactly four integers.
std::optional<Rect> ParseRect(std::string_view text);
// Reads "a,b".
std::optional<Size> ParseSize(std::string_view text);

}  // namespace kit
