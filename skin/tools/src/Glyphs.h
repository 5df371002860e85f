// The skin's small line icons. Every glyph is drawn centred on a point and scaled to a
// size, with round caps, so the same shape reads alike on a button, a badge or a dialog.
#pragma once

#include "Paint.h"

namespace skinart {

// A tick mark filling a box of `size` × `size`.
void drawTick(cairo_t* cr, double cx, double cy, double size, double width, Color color);
// An × whose arms reach `half` pixels from the centre.
void drawCross(cairo_t* cr, double cx, double cy, double half, double width, Color color);
// A magnifier whose lens and handle fill a box of `size` × `size`.
void drawMagnifier(cairo_t* cr, double cx, double cy, double size, double width, Color color);
// A circular arrow (refresh) of outer radius `radius`.
void drawRefreshArrow(cairo_t* cr, double cx, double cy, double radius, double width, Color color);
// A solid wrench, handle pointing to the lower left, fitting a box of `size` × `size`.
void drawWrench(cairo_t* cr, double cx, double cy, double size, Color color);
// An exclamation mark of height `size`.
void drawExclamation(cairo_t* cr, double cx, double cy, double size, double width, Color color);
// An arrow head pointing right with its tip at (tipX, tipY).
void drawArrowHead(cairo_t* cr, double tipX, double tipY, double size, double angle, double width,
                   Color color);
// A four-pointed sparkle.
void drawSparkle(cairo_t* cr, double cx, double cy, double size, Color color);

}  // namespace skinart
