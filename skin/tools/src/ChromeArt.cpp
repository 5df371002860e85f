/*
 * Paints the window chrome pictures with cairo: the title bar with its gradient, rings, logo tile
 * and two text lines, and flat fills for search, tabs, list headers, scroll bars, progress bars
 * and the NEW badge. Each function fills only the box it is given and keeps no state between
 * calls.
 */
#include "ChromeArt.h"

#include "Glyphs.h"

namespace skinart {

using namespace palette;

void drawLogoTile(cairo_t* cr, double x, double y, double size) {
    // The corner radius scales with the tile: 0.26 × 44 ≈ 11.4 px for the title bar's logo.
    fillRoundedRect(cr, {x, y, size, size}, size * 0.26, kWhite);
    drawWrench(cr, x + size / 2, y + size / 2, size * 0.66, kBrand);
}

void drawTitleBar(cairo_t* cr, Rect box) {
    // A gentle left-to-right deepening keeps the bar lively while its right edge and its
    // bottom meet the window's plain brand blue.
    cairo_pattern_t* wash = cairo_pattern_create_linear(box.x, 0, box.x + box.w, 0);
    // The left stop is kBrand mixed with kBrandDeep by 0.28; the stops at 0.55 and 1 are both
    // kBrand, so the right 45 % of the bar is flat.
    const Color left = kBrand.mix(kBrandDeep, 0.28);
    cairo_pattern_add_color_stop_rgba(wash, 0, left.r, left.g, left.b, 1);
    cairo_pattern_add_color_stop_rgba(wash, 0.55, kBrand.r, kBrand.g, kBrand.b, 1);
    cairo_pattern_add_color_stop_rgba(wash, 1, kBrand.r, kBrand.g, kBrand.b, 1);
    cairo_rectangle(cr, box.x, box.y, box.w, box.h);
    cairo_set_source(cr, wash);
    cairo_fill(cr);
    cairo_pattern_destroy(wash);

    // Large soft rings in the background, clear of the labels and controls.
    fillCircle(cr, box.x + 560, box.y - 120, 190, kWhite.withAlpha(0.05));
    fillCircle(cr, box.x + 760, box.y + 210, 150, kWhite.withAlpha(0.05));
    strokeCircle(cr, box.x + 420, box.y + 150, 90, 1, kWhite.withAlpha(0.08));

    // The 44-px tile at x 22 ends at x 66, 14 px before the title text at x 80.
    drawLogoTile(cr, box.x + 22, box.y + 22, 44);
    drawText(cr, "奎洛修复助手", {box.x + 80, box.y + 22, 300, 26}, 22, kWhite, Align::Left);
    drawText(cr, "苹果应用闪退，一键修复，数据不丢失", {box.x + 81, box.y + 50, 320, 16}, 12,
             kWhite.withAlpha(0.85), Align::Left);
}

void drawSearchBox(cairo_t* cr, Rect box) {
    fillRoundedRect(cr, box, box.h / 2, kWhite);
}

void drawSearchButton(cairo_t* cr, Rect box) {
    drawMagnifier(cr, box.x + box.w / 2, box.y + box.h / 2, 14, 1.6, kMuted);
}

void drawSearchCancel(cairo_t* cr, Rect box) {
    const double cx = box.x + box.w / 2;
    const double cy = box.y + box.h / 2;
    fillCircle(cr, cx, cy, 7.5, kLine.mix(kMuted, 0.25));
    drawCross(cr, cx, cy, 2.8, 1.4, kWhite);
}

void drawTabBar(cairo_t* cr, Rect box) {
    fillRoundedRect(cr, box, 0, Color::argb(0xFFF0F0F0));
    fillRoundedRect(cr, {box.x, box.y + box.h - 1, box.w, 1}, 0, Color::argb(0xFFE1E4E8));
}

void drawSelectedTab(cairo_t* cr, Rect box) {
    fillRoundedRect(cr, box, 0, kWhite);
    constexpr double indicatorWidth = 88;
    // Centred: in the 224-px picture the 88-px bar spans x 68 to 156 along the bottom 3 px.
    fillRoundedRect(cr,
                    {box.x + (box.w - indicatorWidth) / 2, box.y + box.h - 3, indicatorWidth, 3},
                    1.5, kBrand);
}

void drawListHeader(cairo_t* cr, Rect box) {
    fillRoundedRect(cr, box, 0, kPanel);
    fillRoundedRect(cr, {box.x, box.y + box.h - 1, box.w, 1}, 0, Color::argb(0xFFE3E7EB));
}

void drawListHeaderItem(cairo_t* cr, Rect box) {
    fillRoundedRect(cr, {box.x, box.y, box.w, box.h - 1}, 0, kPanel);
}

void drawListHeaderSeparator(cairo_t* cr, Rect box) {
    // Inset 8 px top and bottom, so in the 30-px picture the line runs from y 8 to 22.
    fillRoundedRect(cr, {box.x, box.y + 8, box.w, box.h - 16}, 0, kLine);
}

void drawScrollTrack(cairo_t* cr, Rect box) {
    // Inset 2 px each side, as is the thumb: a 10-px picture gives a 6-px bar.
    fillRoundedRect(cr, {box.x + 2, box.y, box.w - 4, box.h}, 2, Color::argb(0xFFEEF1F4));
}

void drawScrollThumb(cairo_t* cr, Rect box) {
    fillRoundedRect(cr, {box.x + 2, box.y, box.w - 4, box.h}, 2, Color::argb(0xFFC3CAD2));
}

void drawProgressBack(cairo_t* cr, Rect box) {
    fillRoundedRect(cr, box, box.h / 2, Color::argb(0xFFE5EAEF));
}

void drawProgressFill(cairo_t* cr, Rect box) {
    fillVerticalGradient(cr, box, box.h / 2, kBrandHot, kBrand);
}

void drawNewBadge(cairo_t* cr, Rect box) {
    // A 1-px inset gives a 34 × 14 pill inside the 36 × 16 badge, radius 7.
    const Rect pill{box.x + 1, box.y + 1, box.w - 2, box.h - 2};
    fillVerticalGradient(cr, pill, pill.h / 2, kAccent.mix(kWhite, 0.12), kAccent);
    drawText(cr, "NEW", pill, 10, kWhite);
}

}  // namespace skinart
