// Drawing helpers over one cairo context, resolving fonts and images through the paint
// manager of the window being drawn.
#pragma once

#include <cairo.h>

#include <string_view>

#include "kit/Color.h"
#include "kit/Geometry.h"

namespace kit {

class PaintManager;

class Painter {
public:
    Painter(cairo_t* cr, PaintManager& manager) : cr_(cr), manager_(manager) {}

    cairo_t* Cairo() const { return cr_; }
    void FillRect(const Rect& rect, Argb color);
    void FrameRect(const Rect& rect, Argb color, int width);
    // The ring around the control that has the keyboard focus, drawn inside `rect`.
    void FocusRect(const Rect& rect);
    // Draws the described image relative to `box`; false when the picture is missing.
    bool DrawImage(const Rect& box, std::u16string_view description);
    void DrawText(const Rect& box, std::u16string_view text, int font, Argb color, unsigned style);
    // Width in pixels of the text on one line.
    int TextWidth(std::u16string_view text, int font);
    // Restricts drawing until the matching PopClip; radius rounds the corners.
    void PushClip(const Rect& rect, int radius = 0);
    void PopClip();

private:
    cairo_t* cr_;
    PaintManager& manager_;
};

// Adds a rounded rectangle path.
void RoundedRectPath(cairo_t* cr, double x, double y, double w, double h, double radius);

}  // namespace kit
