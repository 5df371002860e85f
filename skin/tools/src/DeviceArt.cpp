/*
 * Draws the phone and computer pictures, the cable between them and the round state badges, each
 * sized from the rectangle it is given. The public functions build on the private screen, plug and
 * cable-mark helpers, and on the tick, cross and exclamation glyphs. A call leaves no clip or dash
 * set on the context, so calls can follow one another in any order.
 */
#include "DeviceArt.h"

#include <cmath>

#include "ChromeArt.h"
#include "Glyphs.h"

namespace skinart {

using namespace palette;

namespace {

constexpr Color kScreenTop = Color::argb(0xFF5AD2FA);
constexpr Color kScreenBottom = Color::argb(0xFF1290D6);
constexpr Color kCableIdle = Color::argb(0xFFC3CAD2);

// A screen glowing in the brand colours, with a soft diagonal sheen.
void drawScreen(cairo_t* cr, Rect screen, double radius) {
    // The gradient covers the whole rounded screen; the sheen after it is clipped to the same
    // rounded shape, so the wedge cannot spill past the corners.
    fillVerticalGradient(cr, screen, radius, kScreenTop, kScreenBottom);
    cairo_save(cr);
    roundedRectPath(cr, screen, radius);
    cairo_clip(cr);
    cairo_new_path(cr);
    // The wedge runs from 55% down the left edge to 30% down the right edge, then along the top,
    // lighting the upper-left part of the screen.
    cairo_move_to(cr, screen.x, screen.y + screen.h * 0.55);
    cairo_line_to(cr, screen.x + screen.w, screen.y + screen.h * 0.3);
    cairo_line_to(cr, screen.x + screen.w, screen.y);
    cairo_line_to(cr, screen.x, screen.y);
    cairo_close_path(cr);
    setColor(cr, kWhite.withAlpha(0.1));
    cairo_fill(cr);
    // Restoring drops the clip, so later drawing is not confined to the screen.
    cairo_restore(cr);
}

// A cable plug: a small metal sleeve with a dark grip, pointing left or right.
void drawPlug(cairo_t* cr, double x, double cy, bool pointsLeft, Color grip) {
    const double sleeveWidth = 6;
    const double gripWidth = 12;
    // The plug is always 18 wide (6 of sleeve, 12 of grip) from x, whichever way it points; when
    // it points left the sleeve is the outer end at x, otherwise it sits at x + 12.
    const double sleeveX = pointsLeft ? x : x + gripWidth;
    const double gripX = pointsLeft ? x + sleeveWidth : x;
    fillRoundedRect(cr, {sleeveX, cy - 3, sleeveWidth, 6}, 1, kAluminium.mix(kMuted, 0.3));
    fillRoundedRect(cr, {gripX, cy - 5, gripWidth, 10}, 3, grip);
}

// The round mark on a cable: a tick when joined, a cross when apart.
void drawCableMark(cairo_t* cr, double cx, double cy, bool joined) {
    const Color color = joined ? kBrand : kCableIdle;
    // The ring (radius 11, width 2) covers 10 to 12 from the centre, so it hides the white disc's
    // rim.
    fillCircle(cr, cx, cy, 12, kWhite);
    strokeCircle(cr, cx, cy, 11, 2, color);
    if (joined) {
        drawTick(cr, cx, cy + 0.5, 10, 2, color);
    } else {
        drawCross(cr, cx, cy, 4, 2, color);
    }
}

}  // namespace

void drawPhone(cairo_t* cr, Rect body) {
    // Example: a body 100 wide gets corners of radius 18.
    const double radius = body.w * 0.18;
    fillVerticalGradient(cr, body, radius, kDeviceEdge, kDevice);
    // Refilling the body 1.5 in, with a radius 1.5 smaller, leaves only an even 1.5-pixel rim of
    // the edge-to-body gradient.
    fillRoundedRect(cr, body.inset(1.5), radius - 1.5, kDevice);
    // Side keys.
    fillRoundedRect(cr, {body.x + body.w - 1, body.y + body.h * 0.24, 1.5, body.h * 0.12}, 0.75,
                    kDeviceEdge);
    // This key sits half a pixel outside the left edge, and the right key 0.5 outside the right
    // edge, so both show as slim ridges.
    fillRoundedRect(cr, {body.x - 0.5, body.y + body.h * 0.2, 1.5, body.h * 0.08}, 0.75,
                    kDeviceEdge);

    const Rect screen = body.inset(body.w * 0.065);
    // Taking the inset off the radius keeps the screen corners concentric with the body; for a
    // width of 100 the inset is 6.5 and the screen radius 11.5.
    const double screenRadius = radius - body.w * 0.065;
    drawScreen(cr, screen, screenRadius);
    // Camera island.
    const double islandWidth = screen.w * 0.34;
    fillRoundedRect(cr, {screen.x + (screen.w - islandWidth) / 2, screen.y + 4, islandWidth, 5},
                    2.5, kDevice);
    // A grid of app tiles.
    const double tile = screen.w * 0.17;
    // Five equal gaps around four tiles: tiles take 68% of the screen width, each gap 6.4%.
    const double gap = (screen.w - 4 * tile) / 5;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            const double x = screen.x + gap + col * (tile + gap);
            // Rows start 18 below the screen top, under the camera island, and step 3 more than
            // columns do.
            const double y = screen.y + 18 + row * (tile + gap + 3);
            fillRoundedRect(cr, {x, y, tile, tile}, tile * 0.28, kWhite.withAlpha(0.55));
        }
    }
    // Dock and home indicator.
    fillRoundedRect(cr, {screen.x + 4, screen.y + screen.h - 22, screen.w - 8, 14}, 5,
                    kWhite.withAlpha(0.22));
    const double barWidth = screen.w * 0.36;
    fillRoundedRect(cr,
                    {screen.x + (screen.w - barWidth) / 2, screen.y + screen.h - 5, barWidth, 2}, 1,
                    kWhite.withAlpha(0.85));
}

void drawComputer(cairo_t* cr, Rect box) {
    // The display takes the top 76% of the box; the stand fills the rest.
    const double displayHeight = box.h * 0.76;
    const Rect display{box.x, box.y, box.w, displayHeight};
    const double chin = displayHeight * 0.13;
    // Stand and foot, behind the display.
    const double neckWidth = box.w * 0.2;
    const double neckX = box.x + (box.w - neckWidth) / 2;
    const double footY = box.y + box.h - 8;
    // The stand is drawn before the display so the display hides the neck's top, which starts 2
    // above the display's bottom edge.
    cairo_new_path(cr);
    cairo_move_to(cr, neckX + 6, box.y + displayHeight - 2);
    cairo_line_to(cr, neckX + neckWidth - 6, box.y + displayHeight - 2);
    // The neck widens from 6 in at the top to 4 out at the foot, a trapezoid.
    cairo_line_to(cr, neckX + neckWidth + 4, footY);
    cairo_line_to(cr, neckX - 4, footY);
    cairo_close_path(cr);
    cairo_pattern_t* shade = cairo_pattern_create_linear(0, box.y + displayHeight, 0, footY);
    cairo_pattern_add_color_stop_rgb(shade, 0, 0.62, 0.66, 0.7);
    cairo_pattern_add_color_stop_rgb(shade, 1, 0.8, 0.83, 0.86);
    cairo_set_source(cr, shade);
    cairo_fill(cr);
    cairo_pattern_destroy(shade);
    // The foot is 18 wider than the neck on each side and ends 1 above the box bottom; the next
    // bar is a darker edge along its lowest 2 pixels.
    fillRoundedRect(cr, {neckX - 18, footY - 1, neckWidth + 36, 8}, 4, kAluminium);
    fillRoundedRect(cr, {neckX - 18, footY + 5, neckWidth + 36, 2}, 1, kAluminium.mix(kMuted, 0.4));

    // Display: dark glass over an aluminium chin.
    fillRoundedRect(cr, display, 10, kAluminium);
    cairo_save(cr);
    roundedRectPath(cr, display, 10);
    cairo_clip(cr);
    // Clipped to the rounded display, this square fill gives the glass rounded top corners but a
    // straight bottom edge where it meets the chin.
    fillRoundedRect(cr, {display.x, display.y, display.w, displayHeight - chin}, 0, kDevice);
    cairo_restore(cr);
    fillRoundedRect(cr, {display.x, display.y + displayHeight - chin, display.w, 1}, 0,
                    kAluminium.mix(kMuted, 0.25));
    // The screen sits 8 inside the glass on every side, above the chin.
    drawScreen(cr, {display.x + 8, display.y + 8, display.w - 16, displayHeight - chin - 16}, 3);

    // The program's own window on the screen.
    const double windowWidth = display.w * 0.46;
    const double windowHeight = (displayHeight - chin) * 0.48;
    // The window is 46% of the display width and 48% of the glass height, centred on the glass.
    const Rect window{display.x + (display.w - windowWidth) / 2,
                      display.y + (displayHeight - chin - windowHeight) / 2, windowWidth,
                      windowHeight};
    fillRoundedRect(cr, window, 5, kWhite.withAlpha(0.95));
    cairo_save(cr);
    roundedRectPath(cr, window, 5);
    cairo_clip(cr);
    // The title band, 30% of the window's height, is clipped so it takes the window's rounded top
    // corners.
    fillRoundedRect(cr, {window.x, window.y, window.w, window.h * 0.3}, 0, kBrand);
    cairo_restore(cr);
    // The tile is 14 tall and is raised by half that, which centres it on the band's midline at
    // 15% of the window height.
    drawLogoTile(cr, window.x + 8, window.y + window.h * 0.15 - 7, 14);
    for (int line = 0; line < 3; ++line) {
        const double y = window.y + window.h * 0.42 + line * 10;
        // The three text bars shrink from 62% to 50% to 38% of the window width; each 8-tall
        // button starts 2 above its 4-tall bar, so both share a midline.
        fillRoundedRect(cr, {window.x + 10, y, window.w * (0.62 - line * 0.12), 4}, 2,
                        kLine.withAlpha(0.9));
        fillRoundedRect(cr, {window.x + window.w - 34, y - 2, 24, 8}, 3, kBrand);
    }
    // Camera dot and a chin highlight.
    fillCircle(cr, display.x + display.w / 2, display.y + 4, 1.2, kDeviceEdge);
}

void drawPhoneOutline(cairo_t* cr, Rect body, double width, Color color) {
    // These corners (24% of the width) are rounder than drawPhone's 18%.
    strokeRoundedRect(cr, body, body.w * 0.24, width, color);
    const double barWidth = body.w * 0.34;
    // The home bar sits 2.2 stroke widths above the bottom so it clears the outline's own stroke;
    // with width 1.5 it is 3.3 up.
    strokeLine(cr, body.x + (body.w - barWidth) / 2, body.y + body.h - width * 2.2,
               body.x + (body.w + barWidth) / 2, body.y + body.h - width * 2.2, width, color);
}

void drawConnectedCable(cairo_t* cr, Rect box) {
    const double cy = box.y + box.h / 2;
    // The line stops 16 in from each end, under the plug grips drawn over it next.
    strokeLine(cr, box.x + 16, cy, box.x + box.w - 16, cy, 3, kBrand);
    // The left plug's sleeve faces out at box.x and the right plug starts 18 from the right edge,
    // so both sleeves point outward and both grips inward.
    drawPlug(cr, box.x, cy, true, kBrandDeep);
    drawPlug(cr, box.x + box.w - 18, cy, false, kBrandDeep);
    // The mark is drawn last so it sits on the line; its centre is 12 left of the box's middle.
    drawCableMark(cr, box.x + box.w / 2 - 12, cy, true);
}

void drawDisconnectedCable(cairo_t* cr, Rect box) {
    const double cy = box.y + box.h / 2;
    const double middle = box.x + box.w / 2 - 12;
    // Dashes of 4 drawn and 5 skipped.
    constexpr double kDash[] = {4, 5};
    cairo_set_dash(cr, kDash, 2, 0);
    // Each half stops 20 from the mark's centre; with a mark radius of 12 that leaves 8 pixels of
    // gap on each side.
    strokeLine(cr, box.x + 16, cy, middle - 20, cy, 2, kCableIdle);
    strokeLine(cr, middle + 20, cy, box.x + box.w - 16, cy, 2, kCableIdle);
    // The dash pattern stays on the context until cleared, so it is cleared before the plugs and
    // the mark's ring.
    cairo_set_dash(cr, nullptr, 0, 0);
    drawPlug(cr, box.x, cy, true, kCableIdle);
    drawPlug(cr, box.x + box.w - 18, cy, false, kCableIdle);
    drawCableMark(cr, middle, cy, false);
}

void drawDeviceChecked(cairo_t* cr, Rect box) {
    const double cx = box.x + box.w / 2;
    const double cy = box.y + box.h / 2;
    // Radius half the width less 1 keeps the disc one pixel inside the box.
    fillCircle(cr, cx, cy, box.w / 2 - 1, kBrand);
    drawTick(cr, cx, cy + 0.5, box.w * 0.42, 2.6, kWhite);
}

void drawDeviceUnchecked(cairo_t* cr, Rect box) {
    const double cx = box.x + box.w / 2;
    const double cy = box.y + box.h / 2;
    // A grey disc with the same exclamation as drawDeviceError; only the colour tells the two
    // apart.
    fillCircle(cr, cx, cy, box.w / 2 - 1, Color::argb(0xFFB3BCC6));
    drawExclamation(cr, cx, cy, box.h * 0.46, 2.8, kWhite);
}

void drawDeviceWaiting(cairo_t* cr, Rect box) {
    const double cx = box.x + box.w / 2;
    const double cy = box.y + box.h / 2;
    fillCircle(cr, cx, cy, box.w / 2 - 1, kAccent);
    // Shackle above a solid body.
    const double bodyW = box.w * 0.4;
    // Example: a box of 24 gives a body 9.6 wide and 7.2 tall, and a shackle of radius 2.88
    // centred 1.8 above cy.
    const double bodyH = box.h * 0.3;
    cairo_new_path(cr);
    // The angles from π to 2π sweep through the top in cairo's downward-y space, giving the
    // shackle's upper half-circle.
    cairo_arc(cr, cx, cy - bodyH * 0.25, bodyW * 0.3, M_PI, 2 * M_PI);
    cairo_set_line_width(cr, 2.4);
    setColor(cr, kWhite);
    cairo_stroke(cr);
    // The legs run from the arc's ends down to cy; the body, which starts 1 above cy, covers their
    // lower ends.
    strokeLine(cr, cx - bodyW * 0.3, cy - bodyH * 0.25, cx - bodyW * 0.3, cy, 2.4, kWhite);
    strokeLine(cr, cx + bodyW * 0.3, cy - bodyH * 0.25, cx + bodyW * 0.3, cy, 2.4, kWhite);
    fillRoundedRect(cr, {cx - bodyW / 2, cy - 1, bodyW, bodyH + 1}, 2, kWhite);
    // A dot in the badge colour on the white body reads as the keyhole.
    fillCircle(cr, cx, cy + bodyH * 0.45, 1.6, kAccent);
}

void drawDeviceError(cairo_t* cr, Rect box) {
    const double cx = box.x + box.w / 2;
    const double cy = box.y + box.h / 2;
    fillCircle(cr, cx, cy, box.w / 2 - 1, kDanger);
    drawExclamation(cr, cx, cy, box.h * 0.46, 2.8, kWhite);
}

void drawUsbPlug(cairo_t* cr, Rect box) {
    const double cx = box.x + box.w / 2;
    // A plug head, its two contacts and the cable below.
    strokeRoundedRect(cr, {cx - 4, box.y + 1, 8, 6}, 1, 1.2, kMuted);
    fillRoundedRect(cr, {cx - 5, box.y + 7, 10, 4}, 1, kMuted);
    strokeLine(cr, cx, box.y + 11, cx, box.y + box.h - 1, 1.6, kMuted);
    // Two contacts, each 1.5×2, sit inside the head 3 below the top.
    fillRoundedRect(cr, {cx - 2.5, box.y + 3, 1.5, 2}, 0, kMuted);
    fillRoundedRect(cr, {cx + 1, box.y + 3, 1.5, 2}, 0, kMuted);
}

void drawDefaultAppIcon(cairo_t* cr, Rect box) {
    fillRoundedRect(cr, box.inset(1), box.w * 0.22, kDisabledFill);
    const double cell = box.w * 0.14;
    const double gap = box.w * 0.08;
    // Three cells of 14% and two gaps of 8% span 58% of the width; for a width of 50 that is 29
    // with the grid starting 10.5 in. The vertical start uses the same width-based span with the
    // box height.
    const double start = box.x + (box.w - 3 * cell - 2 * gap) / 2;
    const double top = box.y + (box.h - 3 * cell - 2 * gap) / 2;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            fillRoundedRect(cr,
                            {start + column * (cell + gap), top + row * (cell + gap), cell, cell},
                            cell * 0.3, kMuted);
        }
    }
}

void drawTitlePhoneIcon(cairo_t* cr, Rect box) {
    // The outline is inset 2.5 at the sides and 3 at the top and bottom so its 1.5 stroke stays
    // inside the box.
    drawPhoneOutline(cr, {box.x + 2.5, box.y + 3, box.w - 5, box.h - 6}, 1.5, kWhite);
}

}  // namespace skinart
