/*
 * Owns one cairo ARGB image surface and its drawing context, lets callers paint equal-width frames
 * into it, and writes it out as PNG.
 */
#include "Canvas.h"

#include <stdexcept>

namespace skinart {

Canvas::Canvas(int width, int height)
    : width_(width),
      height_(height),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      cr_(cairo_create(surface_)) {
    if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error("cannot create a " + std::to_string(width) + "x" +
                                 std::to_string(height) + " canvas");
    }
}

Canvas::~Canvas() {
    // The context is destroyed before the surface it draws on.
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

void Canvas::drawFrames(int frames, const std::function<void(cairo_t*, int frame)>& drawFrame) {
    // Integer division: a 450-px strip of 5 frames gives 90-px frames.
    const int frameWidth = width_ / frames;
    for (int frame = 0; frame < frames; ++frame) {
        // Save and restore undo the translate and clip after each frame, so offsets never add up
        // across frames.
        cairo_save(cr_);
        cairo_translate(cr_, frame * frameWidth, 0);
        cairo_rectangle(cr_, 0, 0, frameWidth, height_);
        cairo_clip(cr_);
        drawFrame(cr_, frame);
        cairo_restore(cr_);
    }
}

void Canvas::savePng(const std::string& path) const {
    cairo_surface_flush(surface_);
    if (cairo_surface_write_to_png(surface_, path.c_str()) != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error("cannot write " + path);
    }
}

}  // namespace skinart
