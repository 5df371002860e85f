#include "DialogArt.h"

#include "DeviceArt.h"
#include "Glyphs.h"

#include <algorithm>
#include <cmath>

namespace skinart {

using namespace palette;

namespace {

constexpr Color kShadowColor = Color::argb(0xFF10283A);
constexpr double kShadowDensity = 0.18;
constexpr double kDialogRadius = 3;

// Distance from (px, py) to the rounded rectangle `r`; zero or less inside it.
double distanceOutside(double px, double py, Rect r, double radius) {
    const double cx = r.x + r.w / 2;
    const double cy = r.y + r.h / 2;
    const double qx = std::abs(px - cx) - (r.w / 2 - radius);
    const double qy = std::abs(py - cy) - (r.h / 2 - radius);
    const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    return outside + std::min(std::max(qx, qy), 0.0) - radius;
}

// Shadow density at signed distance `d` from the dialog's edge. Outside it falls off like a
// blur; inside it reaches two pixels under the dialog (behind its rounded corners) and
// stops within the nine-part image's fixed borders, so the stretched middle stays clear.
double shadowAlpha(double d, double sigma) {
    constexpr double kReachUnder = 2;
    if (d >= 0) {
        // A Gaussian lowered so it reaches zero at the outermost pixel: no hard edge where
        // the shadow window ends.
        const auto blur = [sigma](double x) { return std::exp(-x * x / (2 * sigma * sigma)); };
        const double floor = blur(kShadowBand - 0.5);
        return kShadowDensity * std::max(0.0, (blur(d) - floor) / (1 - floor));
    }
    return kShadowDensity * std::clamp(d + kReachUnder, 0.0, 1.0);
}

// A tinted disc behind a body icon, so the dialogs' pictures share one shape.
void drawHalo(cairo_t* cr, Rect box) {
    fillCircle(cr, box.x + box.w / 2, box.y + box.h / 2, box.w / 2, kBrandTint);
}

}  // namespace

void drawDialogShadow(cairo_t* cr, Rect box) {
    const int width = static_cast<int>(box.w);
    const int height = static_cast<int>(box.h);
    cairo_surface_t* shadow = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    unsigned char* data = cairo_image_surface_get_data(shadow);
    const int stride = cairo_image_surface_get_stride(shadow);
    const Rect dialog{kShadowBand, kShadowBand, box.w - 2 * kShadowBand, box.h - 2 * kShadowBand};
    const double sigma = kShadowBand / 2.2;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
        for (int x = 0; x < width; ++x) {
            const double d = distanceOutside(x + 0.5, y + 0.5, dialog, kDialogRadius);
            const double alpha = shadowAlpha(d, sigma);
            // Cairo keeps premultiplied ARGB in native byte order.
            const auto channel = [alpha](double c) {
                return static_cast<std::uint32_t>(std::lround(c * alpha * 255));
            };
            row[x] = channel(1) << 24 | channel(kShadowColor.r) << 16 |
                     channel(kShadowColor.g) << 8 | channel(kShadowColor.b);
        }
    }
    cairo_surface_mark_dirty(shadow);
    cairo_set_source_surface(cr, shadow, box.x, box.y);
    cairo_paint(cr);
    cairo_surface_destroy(shadow);
}

void drawTipIcon(cairo_t* cr, Rect box) {
    const double cx = box.x + box.w / 2;
    const double cy = box.y + box.h / 2;
    fillCircle(cr, cx, cy, box.w / 2 - 1, kBrand);
    fillCircle(cr, cx, cy - box.h * 0.22, 1.3, kWhite);
    strokeLine(cr, cx, cy - box.h * 0.04, cx, cy + box.h * 0.24, 2, kWhite);
}

void drawRepairFlagIcon(cairo_t* cr, Rect box) {
    drawHalo(cr, box);
    const double cx = box.x + box.w / 2;
    const double cy = box.y + box.h / 2;
    fillCircle(cr, cx, cy, box.w * 0.36, kBrand);
    drawWrench(cr, cx, cy, box.w * 0.42, kWhite);
}

void drawPhoneDisconnectedIcon(cairo_t* cr, Rect box) {
    drawHalo(cr, box);
    const double phoneWidth = box.w * 0.36;
    const double phoneHeight = box.h * 0.58;
    const Rect phone{box.x + (box.w - phoneWidth) / 2 - 2, box.y + (box.h - phoneHeight) / 2,
                     phoneWidth, phoneHeight};
    drawPhoneOutline(cr, phone, 2.2, kBrand);
    const double badgeX = phone.x + phone.w + 1;
    const double badgeY = phone.y + phone.h - 3;
    fillCircle(cr, badgeX, badgeY, 9, kWhite);
    fillCircle(cr, badgeX, badgeY, 7.5, kAccent);
    drawCross(cr, badgeX, badgeY, 2.8, 1.8, kWhite);
}

void drawCopiedBubble(cairo_t* cr, Rect box) {
    constexpr double tail = 6;
    const Color fill = kInk.withAlpha(0.92);
    const Rect body{box.x, box.y, box.w, box.h - tail};
    fillRoundedRect(cr, body, 5, fill);
    const double cx = box.x + box.w / 2;
    cairo_new_path(cr);
    cairo_move_to(cr, cx - tail, body.y + body.h);
    cairo_line_to(cr, cx, box.y + box.h);
    cairo_line_to(cr, cx + tail, body.y + body.h);
    cairo_close_path(cr);
    setColor(cr, fill);
    cairo_fill(cr);

    constexpr const char* kCaption = "QQ群号已复制";
    const double captionWidth = textWidth(cr, kCaption, 12);
    const double tickSize = 10;
    const double gap = 5;
    const double left = box.x + (box.w - captionWidth - tickSize - gap) / 2;
    drawTick(cr, left + tickSize / 2, body.y + body.h / 2, tickSize, 1.8, kSuccess);
    drawText(cr, kCaption, {left + tickSize + gap, body.y, captionWidth, body.h}, 12, kWhite,
             Align::Left);
}

}  // namespace skinart
