/*
 * Paints each frame of the skin's push buttons, title-bar buttons, close crosses, delete button
 * and check box with cairo, one call per frame box. faceStyle maps a button family and frame
 * number to fill, border and text colours, which drawFace and drawText turn into plate and
 * caption. The feedback and refresh buttons reuse those faces but measure their caption first, so
 * a glyph and the text centre as one group. Frame numbers index small colour tables directly.
 */
#include "ButtonArt.h"

#include "Glyphs.h"

namespace skinart {

namespace {

using namespace palette;

constexpr double kButtonRadius = 4;

struct FaceStyle {
    Color fill;
    Color border;
    Color text;
};

enum Frame { kNormal = 0, kHot = 1, kPushed = 2, kDisabled = 3 };

const FaceStyle kDisabledFace{kDisabledFill, kDisabledFill, kDisabledText};

FaceStyle faceStyle(ButtonFamily family, int frame) {
    // Handled before the switch because each table below holds only frames 0 to 2; every family
    // but OnBrand shares one grey face.
    if (frame == kDisabled) {
        if (family == ButtonFamily::OnBrand) {
            return {kWhite.withAlpha(0.08), kWhite.withAlpha(0.4), kWhite.withAlpha(0.6)};
        }
        return kDisabledFace;
    }
    switch (family) {
        case ButtonFamily::Primary: {
            const Color fills[] = {kBrand, kBrandHot, kBrandPushed};
            // Fill and border are one colour, so the primary plate shows no separate edge.
            return {fills[frame], fills[frame], kWhite};
        }
        case ButtonFamily::Outline: {
            const FaceStyle faces[] = {{kWhite, kBrand, kBrand},
                                       {kBrandTint, kBrand, kBrand},
                                       {kBrandTintHot, kBrandPushed, kBrandPushed}};
            return faces[frame];
        }
        case ButtonFamily::Neutral: {
            const FaceStyle faces[] = {{kWhite, kLine, kText},
                                       {kPanel, kLine.mix(kMuted, 0.3), kInk},
                                       {kDisabledFill, kLine.mix(kMuted, 0.4), kInk}};
            return faces[frame];
        }
        case ButtonFamily::OnBrand: {
            const FaceStyle faces[] = {{kWhite.withAlpha(0.14), kWhite.withAlpha(0.8), kWhite},
                                       {kWhite.withAlpha(0.28), kWhite, kWhite},
                                       {kBrandDeep.withAlpha(0.35), kWhite.withAlpha(0.8), kWhite}};
            return faces[frame];
        }
    }
    return kDisabledFace;
}

// The face every push button shares: a rounded plate with a one-pixel edge.
void drawFace(cairo_t* cr, Rect box, const FaceStyle& style) {
    fillRoundedRect(cr, box, kButtonRadius, style.fill);
    strokeRoundedRect(cr, box, kButtonRadius, 1, style.border);
}

// Title-bar buttons darken or lighten a square under their glyph when hot or pushed.
void drawTitleButtonBack(cairo_t* cr, Rect box, int frame, Color hot, Color pushed) {
    if (frame == kHot) {
        fillRoundedRect(cr, box, 0, hot);
    } else if (frame == kPushed) {
        fillRoundedRect(cr, box, 0, pushed);
    }
}

}  // namespace

void drawButtonFrame(cairo_t* cr, Rect box, ButtonFamily family, int frame,
                     std::string_view caption, double fontPx) {
    const FaceStyle style = faceStyle(family, frame);
    drawFace(cr, box, style);
    drawText(cr, caption, box, fontPx, style.text);
}

void drawFeedbackFrame(cairo_t* cr, Rect box, int frame) {
    // Frames 0 to 3 draw as an ordinary outlined button; 4 and above take the sent look.
    if (frame < 4) {
        drawButtonFrame(cr, box, ButtonFamily::Outline, frame, "反馈", 13);
        return;
    }
    drawFace(cr, box, kDisabledFace);
    const double captionWidth = textWidth(cr, "已反馈", 13);
    const double tickSize = 9;
    const double gap = 4;
    // Centres tick, gap and caption as one group: a 90-px frame with a 39-px caption gives left =
    // x + (90 − 39 − 9 − 4) / 2 = x + 19, so the caption starts at x + 32.
    const double left = box.x + (box.w - captionWidth - tickSize - gap) / 2;
    drawTick(cr, left + tickSize / 2, box.y + box.h / 2, tickSize, 1.6, kDisabledText);
    drawText(cr, "已反馈", {left + tickSize + gap, box.y, captionWidth, box.h}, 13, kDisabledText,
             Align::Left);
}

void drawRefreshFrame(cairo_t* cr, Rect box, int frame) {
    const FaceStyle style = faceStyle(ButtonFamily::OnBrand, frame);
    drawFace(cr, box, style);
    // Measured before drawing so arrow and caption centre together as in drawFeedbackFrame; the
    // arrow takes the frame's text colour.
    const double captionWidth = textWidth(cr, "刷新", 12);
    const double iconSize = 12;
    const double gap = 4;
    const double left = box.x + (box.w - captionWidth - iconSize - gap) / 2;
    drawRefreshArrow(cr, left + iconSize / 2, box.y + box.h / 2, iconSize / 2, 1.5, style.text);
    drawText(cr, "刷新", {left + iconSize + gap, box.y, captionWidth, box.h}, 12, style.text,
             Align::Left);
}

void drawMinimiseFrame(cairo_t* cr, Rect box, int frame) {
    drawTitleButtonBack(cr, box, frame, kWhite.withAlpha(0.2), kBrandDeep.withAlpha(0.35));
    // The half pixel puts the 1-px dash on a pixel centre rather than across two rows: a 26-px box
    // at y 0 gives 13.5.
    const double y = box.y + box.h / 2 + 0.5;
    strokeLine(cr, box.x + box.w / 2 - 5, y, box.x + box.w / 2 + 5, y, 1, kWhite);
}

void drawCloseFrame(cairo_t* cr, Rect box, int frame) {
    drawTitleButtonBack(cr, box, frame, kDanger, kDangerPushed);
    drawCross(cr, box.x + box.w / 2, box.y + box.h / 2, 4.5, 1.3, kWhite);
}

void drawDialogClose(cairo_t* cr, Rect box, int frame) {
    const Color colors[] = {kMuted, kDanger, kDangerPushed};
    // Frame indexes the colour table directly, 0 to 2; for the 14-px dialog picture the size
    // argument is 14 / 2 − 2.5 = 4.5.
    drawCross(cr, box.x + box.w / 2, box.y + box.h / 2, box.w / 2 - 2.5, 1.5, colors[frame]);
}

void drawAbort(cairo_t* cr, Rect box, int frame) {
    const Color colors[] = {kLine.mix(kMuted, 0.3), kDanger, kDangerPushed};
    const double cx = box.x + box.w / 2;
    const double cy = box.y + box.h / 2;
    // Half a pixel under half the width keeps the circle's edge inside the box: radius 7.5 in a
    // 16-px picture.
    fillCircle(cr, cx, cy, box.w / 2 - 0.5, colors[frame]);
    drawCross(cr, cx, cy, box.w * 0.17, 1.5, kWhite);
}

void drawCheckboxFrame(cairo_t* cr, Rect box, int frame) {
    const Rect square{box.x + 2, box.y + 2, box.w - 4, box.h - 4};
    constexpr double radius = 3;
    // Frames 2 and 4 are ticked and 3 and 4 disabled, so frame 4 takes the ticked path with a
    // kLine fill.
    const bool ticked = frame == 2 || frame == 4;
    const bool disabled = frame >= 3;
    if (ticked) {
        const Color fill = disabled ? kLine : kBrand;
        fillRoundedRect(cr, square, radius, fill);
        drawTick(cr, box.x + box.w / 2, box.y + box.h / 2 + 0.3, 8, 1.8, kWhite);
        return;
    }
    fillRoundedRect(cr, square, radius, disabled ? kDisabledFill : kWhite);
    // Only frame 1 gets the brand edge; frame 0 the grey mix, frame 3 the disabled line.
    const Color edge = frame == 1 ? kBrand : (disabled ? kDisabledLine : kLine.mix(kMuted, 0.2));
    strokeRoundedRect(cr, square, radius, 1, edge);
}

}  // namespace skinart
