/*
 * Loads PNG pictures from one folder on first request and caches each surface by name until the
 * shelf is destroyed. paintFrame uses get to show one equal-width frame of a horizontal strip.
 */
#include "ImageShelf.h"

#include <stdexcept>

namespace skinart {

ImageShelf::~ImageShelf() {
    for (auto& [name, surface] : loaded_) {
        cairo_surface_destroy(surface);
    }
}

cairo_surface_t* ImageShelf::get(const std::string& name) {
    if (auto found = loaded_.find(name); found != loaded_.end()) {
        return found->second;
    }
    const std::string path = folder_ + "/" + name;
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    // A failed load still returns an error surface. It is destroyed before throwing, so nothing is
    // cached under the name and a later call tries again.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        throw std::runtime_error("cannot read " + path);
    }
    loaded_.emplace(name, surface);
    return surface;
}

void ImageShelf::paintFrame(cairo_t* cr, const std::string& name, double x, double y, int frames,
                            int frame) {
    cairo_surface_t* strip = get(name);
    const int frameWidth = cairo_image_surface_get_width(strip) / frames;
    const int height = cairo_image_surface_get_height(strip);
    cairo_save(cr);
    cairo_rectangle(cr, x, y, frameWidth, height);
    cairo_clip(cr);
    // Shifting the source left by whole frames lines the chosen frame up with the clip; frame 2 of
    // a 26-wide frame is drawn from x - 52.
    cairo_set_source_surface(cr, strip, x - frame * frameWidth, y);
    cairo_paint(cr);
    cairo_restore(cr);
}

}  // namespace skinart
