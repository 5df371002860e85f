// Drawing primitives shared by every skin picture: colours, pixel-aligned shapes and
// captions set in the skin's font.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace skinart {

// Straight (not premultiplied) colour, written as 0xAARRGGBB like the layouts write it.
struct Color {
    double r, g, b, a;
    static constexpr Color argb(std::uint32_t v) {
        return {((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0,
                ((v >> 24) & 0xFF) / 255.0};
    }
    // Linear mix towards `other` by `t` (0 keeps this colour, 1 gives `other`).
    Color mix(Color other, double t) const;
    Color withAlpha(double alpha) const { return {r, g, b, alpha}; }
};

// The skin's palette: one brand blue with its hover and pressed shades, plus neutrals.
namespace palette {
inline constexpr Color kBrand = Color::argb(0xFF14B4F0);
inline constexpr Color kBrandHot = Color::argb(0xFF3FC3F4);
inline constexpr Color kBrandPushed = Color::argb(0xFF0E9AD3);
inline constexpr Color kBrandDeep = Color::argb(0xFF0B7FC0);
inline constexpr Color kBrandTint = Color::argb(0xFFE7F7FE);
inline constexpr Color kBrandTintHot = Color::argb(0xFFD2F0FC);
inline constexpr Color kWhite = Color::argb(0xFFFFFFFF);
inline constexpr Color kInk = Color::argb(0xFF2E3338);
inline constexpr Color kText = Color::argb(0xFF4C4C4C);
inline constexpr Color kMuted = Color::argb(0xFF8A939C);
inline constexpr Color kDisabledFill = Color::argb(0xFFE6E9ED);
inline constexpr Color kDisabledLine = Color::argb(0xFFD5DAE0);
inline constexpr Color kDisabledText = Color::argb(0xFF878F99);
inline constexpr Color kLine = Color::argb(0xFFCDD3DA);
inline constexpr Color kPanel = Color::argb(0xFFF4F6F8);
inline constexpr Color kDevice = Color::argb(0xFF262A31);
inline constexpr Color kDeviceEdge = Color::argb(0xFF454B55);
inline constexpr Color kAluminium = Color::argb(0xFFD9DEE3);
inline constexpr Color kDanger = Color::argb(0xFFF0504A);
inline constexpr Color kDangerPushed = Color::argb(0xFFD63C36);
inline constexpr Color kAccent = Color::argb(0xFFFF8A3D);
inline constexpr Color kSuccess = Color::argb(0xFF2EC27E);
}  // namespace palette

struct Rect {
    double x, y, w, h;
    Rect inset(double d) const { return {x + d, y + d, w - 2 * d, h - 2 * d}; }
};

void setColor(cairo_t* cr, Color c);

// Adds a rounded rectangle to the current path.
void roundedRectPath(cairo_t* cr, Rect r, double radius);
void fillRoundedRect(cairo_t* cr, Rect r, double radius, Color fill);
// Strokes a `width`-pixel border that lies fully inside `r`, so edges land on pixel lines.
void strokeRoundedRect(cairo_t* cr, Rect r, double radius, double width, Color line);
// Fills `r` with a top-to-bottom gradient.
void fillVerticalGradient(cairo_t* cr, Rect r, double radius, Color top, Color bottom);

void fillCircle(cairo_t* cr, double cx, double cy, double radius, Color fill);
void strokeCircle(cairo_t* cr, double cx, double cy, double radius, double width, Color line);

// Strokes a polyline with round caps and joins: the skin's line-icon style.
void strokeLine(cairo_t* cr, double x0, double y0, double x1, double y1, double width, Color line);
void strokePolyline(cairo_t* cr, std::initializer_list<double> xy, double width, Color line);
// Strokes a cubic curve from (x0, y0) to (x1, y1) with round caps.
void strokeCurve(cairo_t* cr, double x0, double y0, double c1x, double c1y, double c2x, double c2y,
                 double x1, double y1, double width, Color line);

enum class Align { Left, Center, Right };

// Sets `text` on one line in the skin's font at `pixelSize`, vertically centred in `box`,
// snapped to whole pixels so the glyphs stay sharp.
void drawText(cairo_t* cr, std::string_view text, Rect box, double pixelSize, Color color,
              Align align = Align::Center, bool bold = false);
// Width in pixels of `text` set as drawText would set it.
double textWidth(cairo_t* cr, std::string_view text, double pixelSize, bool bold = false);

}  // namespace skinart
