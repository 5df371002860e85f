/*
 * Draws the small shapes the art files share: ticks, crosses, a magnifier, a refresh arrow, arrow
 * heads, a wrench, an exclamation mark and a sparkle. Each takes a centre or tip point and a size,
 * and draws straight onto the given cairo context. Most stroke through the shared line helpers;
 * the wrench and sparkle are filled shapes.
 */
#include "Glyphs.h"

#include <cmath>

namespace skinart {

void drawTick(cairo_t* cr, double cx, double cy, double size, double width, Color color) {
    // With s as half the size, the points are (−s, 0.05s), (−0.25s, 0.75s) and (s, −0.6s). A size
    // of 10 gives (−5, 0.25), (−1.25, 3.75) and (5, −3), which sits a little low, so callers nudge
    // cy.
    const double s = size / 2;
    strokePolyline(cr, {cx - s, cy + s * 0.05, cx - s * 0.25, cy + s * 0.75, cx + s, cy - s * 0.6},
                   width, color);
}

void drawCross(cairo_t* cr, double cx, double cy, double half, double width, Color color) {
    // The two diagonals end `half` out on each axis, so each arm is about 1.41 × half long.
    strokeLine(cr, cx - half, cy - half, cx + half, cy + half, width, color);
    strokeLine(cr, cx - half, cy + half, cx + half, cy - half, width, color);
}

void drawMagnifier(cairo_t* cr, double cx, double cy, double size, double width, Color color) {
    const double lens = size * 0.34;
    // The lens is moved up and left by 10% of the size to leave room for the handle.
    const double lx = cx - size * 0.1;
    const double ly = cy - size * 0.1;
    strokeCircle(cr, lx, ly, lens, width, color);
    // M_SQRT1_2 is cos 45°, so the handle starts down-right along the diagonal, 0.4 widths past
    // the lens radius and inside the ring's outer edge, so the two join. A size of 20 with width 2
    // gives a lens radius of 6.8 and a handle from (3.37, 3.37) to (8.4, 8.4) off the centre.
    const double start = lens + width * 0.4;
    strokeLine(cr, lx + start * M_SQRT1_2, ly + start * M_SQRT1_2, cx + size * 0.42,
               cy + size * 0.42, width * 1.15, color);
}

void drawRefreshArrow(cairo_t* cr, double cx, double cy, double radius, double width, Color color) {
    // Pulling the radius in by half the stroke plus 0.5 keeps the stroke's outer edge inside
    // `radius`.
    const double r = radius - width / 2 - 0.5;
    const double start = -M_PI / 2 + 0.35;
    // A 270° sweep from just past the top, leaving a gap at the upper left.
    const double end = start + M_PI * 1.5;
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, r, start, end);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, width);
    setColor(cr, color);
    cairo_stroke(cr);
    // A solid head at the end of the sweep, pointing along it.
    const double ex = cx + r * std::cos(end);
    const double ey = cy + r * std::sin(end);
    const double head = width * 2.2;
    // end + π/2 is the direction the arc travels at its end, so the tip points onward; the base
    // spreads 0.8 × head along the radius on each side.
    const double tx = std::cos(end + M_PI / 2);
    const double ty = std::sin(end + M_PI / 2);
    const double nx = std::cos(end);
    const double ny = std::sin(end);
    cairo_new_path(cr);
    cairo_move_to(cr, ex + tx * head, ey + ty * head);
    cairo_line_to(cr, ex + nx * head * 0.8, ey + ny * head * 0.8);
    cairo_line_to(cr, ex - nx * head * 0.8, ey - ny * head * 0.8);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void drawArrowHead(cairo_t* cr, double tipX, double tipY, double size, double angle, double width,
                   Color color) {
    // Each arm leans 144° from `angle`: angle 0 points the head right and π points it left.
    const double spread = M_PI * 0.8;
    strokePolyline(
        cr,
        {tipX + size * std::cos(angle + spread), tipY + size * std::sin(angle + spread), tipX, tipY,
         tipX + size * std::cos(angle - spread), tipY + size * std::sin(angle - spread)},
        width, color);
}

void drawWrench(cairo_t* cr, double cx, double cy, double size, Color color) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, M_PI / 4);
    // Working in a group lets the clear operator cut only the wrench, not what is already drawn
    // beneath it.
    cairo_push_group(cr);
    const double headRadius = size * 0.25;
    // Before the 45° turn the head is above the centre and the handle runs down 0.86 × size, so
    // the turn leaves the head at the upper right.
    const double headY = -size * 0.36;
    const double handleWidth = size * 0.2;
    // Head and handle in one silhouette.
    fillCircle(cr, 0, headY, headRadius, color);
    fillRoundedRect(cr, {-handleWidth / 2, headY, handleWidth, size * 0.86}, handleWidth / 2,
                    color);
    // The open jaw is cut out of the head.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    const double jaw = headRadius * 0.78;
    // The cut starts 1 above the head's top and reaches to 0.05 × headRadius above its centre.
    cairo_rectangle(cr, -jaw / 2, headY - headRadius - 1, jaw, headRadius * 0.95 + 1);
    cairo_fill(cr);
    // Popping the group also restores the state saved by pushing it, so the paint uses the default
    // operator, not the clear operator.
    cairo_pop_group_to_source(cr);
    cairo_paint(cr);
    cairo_restore(cr);
}

void drawExclamation(cairo_t* cr, double cx, double cy, double size, double width, Color color) {
    const double top = cy - size / 2;
    // The stem runs from half a stroke below the top to 62% of the height; size 10 with width 2
    // gives −4 to 1.2 around cy.
    strokeLine(cr, cx, top + width / 2, cx, top + size * 0.62, width, color);
    // The dot's centre is 0.55 widths above the bottom, with radius 0.62 widths.
    fillCircle(cr, cx, cy + size / 2 - width * 0.55, width * 0.62, color);
}

void drawSparkle(cairo_t* cr, double cx, double cy, double size, Color color) {
    const double s = size / 2;
    const double w = size * 0.13;
    cairo_new_path(cr);
    cairo_move_to(cr, cx, cy - s);
    // Each curve joins two tips, both its control points near the centre at ±13% of the size,
    // which pinches the sides into sharp points.
    cairo_curve_to(cr, cx + w, cy - w, cx + w, cy - w, cx + s, cy);
    cairo_curve_to(cr, cx + w, cy + w, cx + w, cy + w, cx, cy + s);
    cairo_curve_to(cr, cx - w, cy + w, cx - w, cy + w, cx - s, cy);
    cairo_curve_to(cr, cx - w, cy - w, cx - w, cy - w, cx, cy - s);
    cairo_close_path(cr);
    setColor(cr, color);
    cairo_fill(cr);
}

}  // namespace skinart
