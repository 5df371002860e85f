/*
 * Implements the shared drawing primitives on cairo: colour mixing, rounded-rectangle, circle,
 * line and curve paths, and one-line captions laid out with pango. Each shape sets its own source
 * and line width before it fills or strokes, and that fill or stroke consumes the path. Cap, join
 * and source settings stay changed on the context after each call. Measuring and drawing text
 * share one layout setup, so textWidth reports the width that drawText aligns with.
 */
#include "Paint.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace skinart {

namespace {

constexpr const char* kFontFamily = "WenQuanYi Micro Hei";

// One pango layout set up the same way for measuring and drawing: the skin font at a pixel
// size, Chinese glyph preferences, and fixed grey antialiasing with slight hinting so the
// result does not depend on the machine's font configuration.
PangoLayout* makeLayout(cairo_t* cr, std::string_view text, double pixelSize, bool bold) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoContext* context = pango_layout_get_context(layout);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    // Font options and language are set on the layout's own context, so
    // pango_layout_context_changed is needed before the layout uses them.
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_context_set_language(context, pango_language_from_string("zh-cn"));
    pango_layout_context_changed(layout);

    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, kFontFamily);
    // An absolute size is in device units scaled by PANGO_SCALE, so a pixelSize of 12 gives a
    // 12-pixel em rather than 12 points.
    pango_font_description_set_absolute_size(font, pixelSize * PANGO_SCALE);
    pango_font_description_set_weight(font, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    return layout;
}

}  // namespace

// t is not clamped. Mixing black towards white by 0.25 gives 0.25 in each colour channel, and
// alpha mixes the same way.
Color Color::mix(Color other, double t) const {
    return {r + (other.r - r) * t, g + (other.g - g) * t, b + (other.b - b) * t,
            a + (other.a - a) * t};
}

void setColor(cairo_t* cr, Color c) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

void roundedRectPath(cairo_t* cr, Rect r, double radius) {
    // The radius is capped at half the shorter side, so a 40×10 rect with radius 8 gets radius 5
    // and becomes a pill. Radius 0 gives square corners.
    radius = std::min({radius, r.w / 2, r.h / 2});
    // The new sub-path stops a line being drawn from any current point into the first arc.
    cairo_new_sub_path(cr);
    cairo_arc(cr, r.x + r.w - radius, r.y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, r.x + r.w - radius, r.y + r.h - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, r.x + radius, r.y + r.h - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, r.x + radius, r.y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void fillRoundedRect(cairo_t* cr, Rect r, double radius, Color fill) {
    roundedRectPath(cr, r, radius);
    setColor(cr, fill);
    cairo_fill(cr);
}

void strokeRoundedRect(cairo_t* cr, Rect r, double radius, double width, Color line) {
    // Insetting by half the width puts the stroke's centre inside r. A 1-pixel border on whole
    // coordinates is centred on x + 0.5 and covers exactly one pixel column instead of two
    // half-covered ones. The radius shrinks by the same amount so the outer edge keeps the
    // requested curve.
    roundedRectPath(cr, r.inset(width / 2), std::max(0.0, radius - width / 2));
    setColor(cr, line);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
}

void fillVerticalGradient(cairo_t* cr, Rect r, double radius, Color top, Color bottom) {
    // The gradient runs in user space from r's top to its bottom, so it spans r rather than the
    // whole surface.
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, r.y, 0, r.y + r.h);
    cairo_pattern_add_color_stop_rgba(gradient, 0, top.r, top.g, top.b, top.a);
    cairo_pattern_add_color_stop_rgba(gradient, 1, bottom.r, bottom.g, bottom.b, bottom.a);
    roundedRectPath(cr, r, radius);
    cairo_set_source(cr, gradient);
    cairo_fill(cr);
    cairo_pattern_destroy(gradient);
}

void fillCircle(cairo_t* cr, double cx, double cy, double radius, Color fill) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, radius, 0, 2 * M_PI);
    setColor(cr, fill);
    cairo_fill(cr);
}

void strokeCircle(cairo_t* cr, double cx, double cy, double radius, double width, Color line) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, radius, 0, 2 * M_PI);
    setColor(cr, line);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
}

void strokeLine(cairo_t* cr, double x0, double y0, double x1, double y1, double width, Color line) {
    // Routed through strokePolyline so single lines get the same round caps.
    strokePolyline(cr, {x0, y0, x1, y1}, width, line);
}

// xy holds x,y pairs and must hold at least one pair. The i + 1 bound ignores an odd trailing
// value.
void strokePolyline(cairo_t* cr, std::initializer_list<double> xy, double width, Color line) {
    // Discarding any leftover path keeps earlier shapes from being stroked again with this colour.
    cairo_new_path(cr);
    const double* p = xy.begin();
    cairo_move_to(cr, p[0], p[1]);
    for (std::size_t i = 2; i + 1 < xy.size(); i += 2) {
        cairo_line_to(cr, p[i], p[i + 1]);
    }
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, width);
    setColor(cr, line);
    cairo_stroke(cr);
}

void strokeCurve(cairo_t* cr, double x0, double y0, double c1x, double c1y, double c2x, double c2y,
                 double x1, double y1, double width, Color line) {
    cairo_new_path(cr);
    cairo_move_to(cr, x0, y0);
    cairo_curve_to(cr, c1x, c1y, c2x, c2y, x1, y1);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, width);
    setColor(cr, line);
    cairo_stroke(cr);
}

void drawText(cairo_t* cr, std::string_view text, Rect box, double pixelSize, Color color,
              Align align, bool bold) {
    PangoLayout* layout = makeLayout(cr, text, pixelSize, bold);
    PangoRectangle ink;
    PangoRectangle logical;
    // Logical extents give the advance box used for horizontal alignment; ink extents give the
    // area the glyphs actually cover.
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    double x = box.x;
    // Text wider than the box spills past it. Centred text 120 wide in a 100-wide box starts 10
    // pixels left of box.x.
    if (align == Align::Center) {
        x = box.x + (box.w - logical.width) / 2;
    } else if (align == Align::Right) {
        x = box.x + box.w - logical.width;
    }
    // Centre the ink (not the line box) so captions sit optically in the middle.
    const double y = box.y + (box.h - ink.height) / 2 - ink.y;
    // Rounding the origin keeps the glyphs on the pixel grid. With box y 0, height 26, ink.y 4 and
    // ink.height 12, y = 7 - 4 = 3, so the ink spans rows 7 to 19 with 7 pixels free above and
    // below.
    cairo_move_to(cr, std::round(x), std::round(y));
    setColor(cr, color);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
}

double textWidth(cairo_t* cr, std::string_view text, double pixelSize, bool bold) {
    PangoLayout* layout = makeLayout(cr, text, pixelSize, bold);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    // The width is in whole pixels from the pixel extents, the same width drawText aligns with.
    return logical.width;
}

}  // namespace skinart
