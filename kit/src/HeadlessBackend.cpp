/*
 * The in-memory display backend. Present copies each frame into a surface owned here, and the
 * clipboard text and opened addresses are stored for later inspection.
 */
#include "HeadlessBackend.h"

namespace kit {

HeadlessBackend::~HeadlessBackend() {
    if (shown_ != nullptr) {
        cairo_surface_destroy(shown_);
    }
}

void HeadlessBackend::Present(cairo_surface_t* frame) {
    int width = cairo_image_surface_get_width(frame);
    int height = cairo_image_surface_get_height(frame);
    // The kept surface is replaced only when the frame size changes; otherwise it is overwritten
    // in place.
    if (shown_ == nullptr || cairo_image_surface_get_width(shown_) != width ||
        cairo_image_surface_get_height(shown_) != height) {
        if (shown_ != nullptr) {
            cairo_surface_destroy(shown_);
        }
        shown_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    }
    cairo_t* cr = cairo_create(shown_);
    // SOURCE replaces pixels, alpha included, so transparent parts of the new frame do not blend
    // with the previous frame.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, frame, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
}

bool HeadlessBackend::SetClipboardText(const std::string& utf8) {
    // It always succeeds; a later SetClipboardText simply replaces the stored text.
    clipboard_ = utf8;
    return true;
}

bool HeadlessBackend::OpenUrl(const std::string& url) {
    openedUrls_.push_back(url);
    return true;
}

}  // namespace kit
