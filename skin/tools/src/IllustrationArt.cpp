#include "IllustrationArt.h"

#include "Glyphs.h"

#include <cmath>

namespace skinart {

using namespace palette;

namespace {

constexpr double kLineWidth = 2.5;
constexpr Color kPortSlot = Color::argb(0xFF3A4049);

void drawBackdrop(cairo_t* cr, Rect box) {
    fillCircle(cr, box.x + box.w / 2, box.y + box.h / 2, box.w / 2 - 4, kBrandTint);
}

// A USB-A socket seen from the front, centred on (cx, cy).
void drawPort(cairo_t* cr, double cx, double cy, Color surround) {
    fillRoundedRect(cr, {cx - 12, cy - 6, 24, 12}, 2, surround);
    fillRoundedRect(cr, {cx - 10, cy - 4, 20, 8}, 1, kPortSlot);
    fillRoundedRect(cr, {cx - 8, cy - 4, 16, 3}, 0.5, kAluminium);
}

// A USB-A plug lying horizontally, its metal sleeve on the left at x.
void drawSidePlug(cairo_t* cr, double x, double cy, Color grip) {
    fillRoundedRect(cr, {x, cy - 5, 12, 10}, 1, kAluminium.mix(kMuted, 0.2));
    fillRoundedRect(cr, {x + 11, cy - 8, 24, 16}, 4, grip);
}

// A bent arrow along a cubic curve, with its head at the end.
void drawCurvedArrow(cairo_t* cr, double x0, double y0, double c1x, double c1y, double c2x,
                     double c2y, double x1, double y1, Color color) {
    strokeCurve(cr, x0, y0, c1x, c1y, c2x, c2y, x1, y1, kLineWidth, color);
    drawArrowHead(cr, x1, y1, 7, std::atan2(y1 - c2y, x1 - c2x), kLineWidth, color);
}

}  // namespace

void drawGuideOtherPort(cairo_t* cr, Rect box) {
    drawBackdrop(cr, box);
    const double x = box.x;
    const double y = box.y;
    // The side of a laptop with three ports.
    fillRoundedRect(cr, {x + 34, y + 26, 42, 108}, 9, kAluminium);
    strokeRoundedRect(cr, {x + 34, y + 26, 42, 108}, 9, 1, kAluminium.mix(kMuted, 0.35));
    for (double portY : {52.0, 80.0, 108.0}) {
        drawPort(cr, x + 55, y + portY, kAluminium.mix(kMuted, 0.25));
    }
    // The plug's old place, drawn as a dashed outline, and its new place.
    constexpr double kDash[] = {3, 3};
    cairo_set_dash(cr, kDash, 2, 0);
    strokeRoundedRect(cr, {x + 66, y + 44, 36, 16}, 4, 1.5, kBrand.withAlpha(0.6));
    cairo_set_dash(cr, nullptr, 0, 0);
    drawSidePlug(cr, x + 56, y + 108, kBrand);
    strokeCurve(cr, x + 90, y + 108, x + 114, y + 108, x + 122, y + 114, x + 122, y + 140, 4,
                kBrand);
    drawCurvedArrow(cr, x + 108, y + 54, x + 134, y + 60, x + 134, y + 86, x + 110, y + 93,
                    kBrandDeep);
}

void drawGuideRearPort(cairo_t* cr, Rect box) {
    drawBackdrop(cr, box);
    const double x = box.x;
    const double y = box.y;
    // The back of a tower case: power supply with its fan, I/O panel, expansion slots.
    const Rect tower{x + 40, y + 20, 66, 120};
    fillRoundedRect(cr, tower, 7, kDevice);
    strokeRoundedRect(cr, tower, 7, 1.5, kDeviceEdge);
    fillRoundedRect(cr, {x + 46, y + 27, 54, 30}, 3, kDeviceEdge);
    strokeCircle(cr, x + 60, y + 42, 10, 1.5, kMuted);
    drawCross(cr, x + 60, y + 42, 6, 1, kMuted);
    fillRoundedRect(cr, {x + 84, y + 34, 10, 7}, 1.5, kPortSlot);
    for (int slot = 0; slot < 5; ++slot) {
        fillRoundedRect(cr, {x + 86, y + 68 + slot * 13.0, 12, 8}, 1, kDeviceEdge);
    }
    // The ports at the back, ringed in blue, and the plug going in.
    const Rect ioPanel{x + 46, y + 66, 34, 66};
    fillRoundedRect(cr, ioPanel, 3, kAluminium.mix(kMuted, 0.45));
    for (double portY : {82.0, 100.0, 118.0}) {
        drawPort(cr, x + 63, y + portY, kAluminium.mix(kMuted, 0.45));
    }
    strokeRoundedRect(cr, ioPanel.inset(-4), 6, 2.5, kBrand);
    drawArrowHead(cr, x + 88, y + 100, 9, M_PI, kLineWidth * 1.2, kBrand);
    strokeLine(cr, x + 88, y + 100, x + 140, y + 100, kLineWidth * 1.2, kBrand);
}

void drawGuideOtherCable(cairo_t* cr, Rect box) {
    drawBackdrop(cr, box);
    const double x = box.x;
    const double y = box.y;
    // A cable in an S curve between its computer end and its phone end.
    strokeCurve(cr, x + 56, y + 58, x + 56, y + 108, x + 104, y + 52, x + 104, y + 104, 5, kBrand);
    // Computer end: a USB-A plug pointing up.
    fillRoundedRect(cr, {x + 46, y + 34, 20, 26}, 4, kBrand);
    fillRoundedRect(cr, {x + 48, y + 20, 16, 15}, 1, kAluminium.mix(kMuted, 0.2));
    fillRoundedRect(cr, {x + 51, y + 24, 4, 3}, 0.5, kMuted);
    fillRoundedRect(cr, {x + 57, y + 24, 4, 3}, 0.5, kMuted);
    // Phone end: a slim connector pointing down.
    fillRoundedRect(cr, {x + 96, y + 102, 16, 22}, 4, kBrand);
    fillRoundedRect(cr, {x + 100, y + 123, 8, 14}, 2.5, kAluminium.mix(kMuted, 0.2));
    // Swap arrows in a white badge.
    const double bx = x + 114;
    const double by = y + 48;
    fillCircle(cr, bx, by, 19, kWhite);
    for (int half = 0; half < 2; ++half) {
        const double start = M_PI * (half + 0.15);
        cairo_new_path(cr);
        cairo_arc(cr, bx, by, 11, start, start + M_PI * 0.7);
        cairo_set_line_width(cr, kLineWidth);
        setColor(cr, kBrandDeep);
        cairo_stroke(cr);
        const double end = start + M_PI * 0.7;
        drawArrowHead(cr, bx + 11 * std::cos(end), by + 11 * std::sin(end), 5, end + M_PI / 2,
                      kLineWidth, kBrandDeep);
    }
}

void drawNoAppsPicture(cairo_t* cr, Rect box) {
    const double x = box.x;
    const double y = box.y;
    fillCircle(cr, x + 44, y + 50, 40, kBrandTint);
    const Color line = kBrand;
    const Color face = kWhite;
    // Open flaps behind the box, then the box itself with its dark opening.
    const auto polygon = [cr](std::initializer_list<double> xy, Color fill, Color edge) {
        cairo_new_path(cr);
        const double* p = xy.begin();
        cairo_move_to(cr, p[0], p[1]);
        for (std::size_t i = 2; i + 1 < xy.size(); i += 2) {
            cairo_line_to(cr, p[i], p[i + 1]);
        }
        cairo_close_path(cr);
        setColor(cr, fill);
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 2);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        setColor(cr, edge);
        cairo_stroke(cr);
    };
    polygon({x + 18, y + 46, x + 8, y + 34, x + 38, y + 30, x + 44, y + 42}, face, line);
    polygon({x + 44, y + 42, x + 50, y + 30, x + 80, y + 34, x + 70, y + 46}, face, line);
    polygon({x + 18, y + 46, x + 44, y + 42, x + 70, y + 46, x + 44, y + 50}, kBrandTintHot, line);
    polygon({x + 18, y + 46, x + 44, y + 50, x + 44, y + 80, x + 18, y + 74}, face, line);
    polygon({x + 44, y + 50, x + 70, y + 46, x + 70, y + 74, x + 44, y + 80}, kBrandTint, line);
    // A few specks floating out of the empty box.
    fillCircle(cr, x + 32, y + 18, 2, kBrand.withAlpha(0.5));
    fillCircle(cr, x + 56, y + 14, 2.5, kBrand.withAlpha(0.35));
    drawSparkle(cr, x + 44, y + 20, 9, kBrandHot);
}

void drawAllHealthyPicture(cairo_t* cr, Rect box) {
    const double x = box.x;
    const double y = box.y;
    fillCircle(cr, x + 44, y + 50, 40, kBrandTint);
    // A shield with a tick.
    cairo_new_path(cr);
    cairo_move_to(cr, x + 44, y + 18);
    cairo_curve_to(cr, x + 54, y + 25, x + 62, y + 27, x + 68, y + 27);
    cairo_curve_to(cr, x + 68, y + 56, x + 60, y + 72, x + 44, y + 82);
    cairo_curve_to(cr, x + 28, y + 72, x + 20, y + 56, x + 20, y + 27);
    cairo_curve_to(cr, x + 26, y + 27, x + 34, y + 25, x + 44, y + 18);
    cairo_close_path(cr);
    cairo_pattern_t* shade = cairo_pattern_create_linear(0, y + 18, 0, y + 82);
    cairo_pattern_add_color_stop_rgb(shade, 0, kBrandHot.r, kBrandHot.g, kBrandHot.b);
    cairo_pattern_add_color_stop_rgb(shade, 1, kBrandPushed.r, kBrandPushed.g, kBrandPushed.b);
    cairo_set_source(cr, shade);
    cairo_fill(cr);
    cairo_pattern_destroy(shade);
    drawTick(cr, x + 44, y + 49, 20, 4, kWhite);
    drawSparkle(cr, x + 74, y + 18, 10, kAccent);
    drawSparkle(cr, x + 14, y + 70, 7, kBrandHot);
    fillCircle(cr, x + 78, y + 64, 2, kBrand.withAlpha(0.45));
}

}  // namespace skinart
