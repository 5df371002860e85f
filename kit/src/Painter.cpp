/*
 * Painter draws onto one cairo context for a PaintManager: filled and framed rectangles, the focus
 * ring, skin images and Pango text. Images are found by description through SkinResources and
 * drawn as a nine-part grid, so their corners keep their size. Text uses the manager's font for a
 * given index. PushClip and PopClip wrap cairo save and restore, so they must be called in pairs.
 */
#include "kit/Painter.h"

#include <algorithm>
#include <cmath>

#include "ImageDescription.h"
#include "common/CodePage.h"
#include "kit/Control.h"
#include "kit/FontSet.h"
#include "kit/PaintManager.h"
#include "kit/SkinResources.h"

namespace kit {

namespace {

// Argb is packed with alpha in the top byte, followed by red, green and blue, and each channel is
// read by its shift.
void SetColor(cairo_t* cr, Argb color) {
    cairo_set_source_rgba(cr, ColorChannel(color, 16), ColorChannel(color, 8),
                          ColorChannel(color, 0), ColorChannel(color, 24));
}

// Stretches one part of the picture over one part of the destination. Padding the edges
// keeps neighbouring parts of the picture from bleeding in when scaled.
void DrawPart(cairo_t* cr, cairo_surface_t* image, const Rect& source, const Rect& dest) {
    // An empty part, such as one made by a zero corner, draws nothing.
    if (source.IsEmpty() || dest.IsEmpty()) {
        return;
    }
    cairo_surface_t* part = cairo_surface_create_for_rectangle(image, source.left, source.top,
                                                               source.Width(), source.Height());
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(part);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_matrix_t matrix;
    // The pattern matrix maps destination to source. For example, a 10-pixel source over 40
    // destination pixels scales by 0.25, after the destination's top-left corner is shifted to 0.
    cairo_matrix_init_scale(&matrix, static_cast<double>(source.Width()) / dest.Width(),
                            static_cast<double>(source.Height()) / dest.Height());
    cairo_matrix_translate(&matrix, -dest.left, -dest.top);
    cairo_pattern_set_matrix(pattern, &matrix);
    // Save and restore keep the caller's source. Cairo keeps its own references, so the pattern
    // and the sub-surface can be released after the fill.
    cairo_save(cr);
    cairo_set_source(cr, pattern);
    cairo_rectangle(cr, dest.left, dest.top, dest.Width(), dest.Height());
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(part);
}

}  // namespace

void RoundedRectPath(cairo_t* cr, double x, double y, double w, double h, double radius) {
    // The radius is limited to half the width and half the height so that opposite arcs never
    // overlap. The arcs run clockwise from the top-right corner.
    radius = std::min({radius, w / 2, h / 2});
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void Painter::FillRect(const Rect& rect, Argb color) {
    SetColor(cr_, color);
    cairo_rectangle(cr_, rect.left, rect.top, rect.Width(), rect.Height());
    cairo_fill(cr_);
}

void Painter::FrameRect(const Rect& rect, Argb color, int width) {
    SetColor(cr_, color);
    cairo_set_line_width(cr_, width);
    // A stroke straddles its path, so insetting by half the width keeps the line inside rect. For
    // example, width 2 on a 10-wide rect strokes a path from 1 to 9 and covers 0 to 10.
    double half = width / 2.0;
    cairo_rectangle(cr_, rect.left + half, rect.top + half, rect.Width() - width,
                    rect.Height() - width);
    cairo_stroke(cr_);
}

// A strong blue band with a white line inside it: the blue stands out on light backgrounds, the
// white on dark ones and on blue buttons.
void Painter::FocusRect(const Rect& rect) {
    constexpr Argb kRingBlue = 0xFF0B5CD5;
    constexpr Argb kRingInner = 0xFFFFFFFF;
    constexpr int kRingWidth = 2;
    FrameRect(rect, kRingBlue, kRingWidth);
    // The white line sits just inside the blue band.
    FrameRect({rect.left + kRingWidth, rect.top + kRingWidth, rect.right - kRingWidth,
               rect.bottom - kRingWidth},
              kRingInner, 1);
}

// Returns false when the description is empty or its file cannot be loaded, so callers can fall
// back to other drawing.
bool Painter::DrawImage(const Rect& box, std::u16string_view description) {
    if (description.empty()) {
        return false;
    }
    ImageDescription image = ImageDescription::Parse(description);
    cairo_surface_t* surface = SkinResources::Instance().Image(image.file);
    if (surface == nullptr) {
        return false;
    }
    Rect whole{0, 0, cairo_image_surface_get_width(surface),
               cairo_image_surface_get_height(surface)};
    // A source rectangle is clipped to the picture. A destination rectangle is relative to box and
    // clipped to it.
    Rect source = image.source ? image.source->Intersect(whole) : whole;
    Rect dest = image.dest ? image.dest->Offset(box.left, box.top).Intersect(box) : box;
    const Rect& c = image.corner;
    // The corner insets cut source and destination into a 3x3 grid. Corners are copied at their
    // own size, edges stretch along one axis, and the centre stretches along both. For example,
    // with corners of 10, a 30x30 picture drawn into 100x40 stretches its 10x10 centre to 80x20.
    int sx[] = {source.left, source.left + c.left, source.right - c.right, source.right};
    int sy[] = {source.top, source.top + c.top, source.bottom - c.bottom, source.bottom};
    int dx[] = {dest.left, dest.left + c.left, dest.right - c.right, dest.right};
    int dy[] = {dest.top, dest.top + c.top, dest.bottom - c.bottom, dest.bottom};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            DrawPart(cr_, surface, {sx[column], sy[row], sx[column + 1], sy[row + 1]},
                     {dx[column], dy[row], dx[column + 1], dy[row + 1]});
        }
    }
    return true;
}

void Painter::DrawText(const Rect& box, std::u16string_view text, int font, Argb color,
                       unsigned style) {
    if (text.empty() || box.IsEmpty()) {
        return;
    }
    std::string utf8 = WideToCodePage(text, CP_UTF8);
    PangoLayout* layout = FontSet::Instance().CreateLayout(cr_, manager_.GetFont(font));
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
    bool wraps = (style & kWordBreak) != 0;
    if (wraps || (style & kEndEllipsis) != 0) {
        // A width is set only for wrapping or ellipsis; otherwise the layout keeps its natural
        // width.
        pango_layout_set_width(layout, box.Width() * PANGO_SCALE);
    }
    if (wraps) {
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_alignment(layout, (style & kAlignCenter)  ? PANGO_ALIGN_CENTER
                                           : (style & kAlignRight) ? PANGO_ALIGN_RIGHT
                                                                   : PANGO_ALIGN_LEFT);
    } else {
        pango_layout_set_single_paragraph_mode(layout, TRUE);
        if (style & kEndEllipsis) {
            pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        }
    }
    int width = 0;
    int height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    int x = box.left;
    // Unwrapped text is aligned here using its measured width: 40 pixels centred in a 100-pixel
    // box start 30 pixels in. Text wider than the box starts left of it, and the clip cuts both
    // sides.
    if (!wraps && (style & kAlignCenter)) {
        x += (box.Width() - width) / 2;
    } else if (!wraps && (style & kAlignRight)) {
        x += box.Width() - width;
    }
    int y = box.top;
    if (style & kVAlignCenter) {
        y += (box.Height() - height) / 2;
    } else if (style & kVAlignBottom) {
        y += box.Height() - height;
    }
    PushClip(box);
    SetColor(cr_, color);
    cairo_move_to(cr_, x, y);
    pango_cairo_show_layout(cr_, layout);
    PopClip();
    // Each call makes its own layout and releases it here.
    g_object_unref(layout);
}

// Measures unwrapped text in pixels, using the manager's font for index font.
int Painter::TextWidth(std::u16string_view text, int font) {
    std::string utf8 = WideToCodePage(text, CP_UTF8);
    PangoLayout* layout = FontSet::Instance().CreateLayout(cr_, manager_.GetFont(font));
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
    int width = 0;
    pango_layout_get_pixel_size(layout, &width, nullptr);
    g_object_unref(layout);
    return width;
}

void Painter::PushClip(const Rect& rect, int radius) {
    cairo_save(cr_);
    if (radius > 0) {
        RoundedRectPath(cr_, rect.left, rect.top, rect.Width(), rect.Height(), radius);
    } else {
        cairo_rectangle(cr_, rect.left, rect.top, rect.Width(), rect.Height());
    }
    cairo_clip(cr_);
}

void Painter::PopClip() {
    cairo_restore(cr_);
}

}  // namespace kit
