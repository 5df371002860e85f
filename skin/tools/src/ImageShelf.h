// The generated pictures read back from their folder, for the overview sheets.
#pragma once

#include <cairo.h>

#include <map>
#include <string>

namespace skinart {

class ImageShelf {
public:
    explicit ImageShelf(std::string folder) : folder_(std::move(folder)) {}
    ~ImageShelf();
    ImageShelf(const ImageShelf&) = delete;
    ImageShelf& operator=(const ImageShelf&) = delete;

    // The picture `name`; throws std::runtime_error when it cannot be read.
    cairo_surface_t* get(const std::string& name);

    // Paints frame `frame` of the strip `name` (of `frames` frames) with its top left at
    // (x, y).
    void paintFrame(cairo_t* cr, const std::string& name, double x, double y, int frames = 1,
                    int frame = 0);

private:
    std::string folder_;
    std::map<std::string, cairo_surface_t*> loaded_;
};

}  // namespace skinart
