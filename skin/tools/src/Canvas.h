// An ARGB picture being drawn, owned for its lifetime, that can be saved as PNG.
#pragma once

#include <cairo.h>

#include <functional>
#include <string>

namespace skinart {

class Canvas {
public:
    Canvas(int width, int height);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* context() const { return cr_; }
    cairo_surface_t* surface() const { return surface_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Draws `frames` equal frames side by side; each call sees its own frame at (0, 0),
    // clipped so nothing bleeds into a neighbour.
    void drawFrames(int frames, const std::function<void(cairo_t*, int frame)>& drawFrame);

    // Writes the picture; throws std::runtime_error when the file cannot be written.
    void savePng(const std::string& path) const;

private:
    int width_;
    int height_;
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

}  // namespace skinart
