// The pictures put together roughly as the program's layouts place them, so their
// colours, sizes and states can be judged side by side.
#pragma once

#include "ImageShelf.h"

#include <cairo.h>

namespace skinart {

double scenesHeight();
void drawScenes(cairo_t* cr, ImageShelf& shelf, double x, double y);

}  // namespace skinart
