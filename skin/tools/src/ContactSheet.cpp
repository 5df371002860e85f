/*
 * Draws one PNG sheet that shows every catalogue picture in a wrapped grid with its name and size,
 * followed by scenes that place the pictures in context. writeContactSheet lays out the cells
 * first so it can size the canvas, then paints background, headings, cells and scenes in that
 * order before saving. Cells only point at the SkinImage entries, so the image vector must outlive
 * drawing.
 */
#include "ContactSheet.h"

#include "Canvas.h"
#include "Scenes.h"

#include <algorithm>
#include <cmath>

namespace skinart {

namespace {

using namespace palette;

constexpr double kMargin = 24;
constexpr double kTilePadding = 10;
// 1048 px: 980 + 2 × 10 + 2 × 24, leaving 1000 px between the margins.
constexpr double kSheetWidth = 980 + 2 * kTilePadding + 2 * kMargin;
constexpr double kCaptionHeight = 34;
constexpr double kGap = 14;
constexpr double kMinCellWidth = 150;
constexpr double kHeadingHeight = 44;
constexpr Color kSheetBack = Color::argb(0xFFF3F5F7);

struct Cell {
    const SkinImage* image;
    double x, y, w, h;
};

double tileWidth(const SkinImage& image) {
    return image.width + 2 * kTilePadding;
}

double cellWidth(const SkinImage& image) {
    return std::max(kMinCellWidth, tileWidth(image));
}

// Flows the cells left to right, wrapping like text; returns the bottom of the last row.
double layOut(const std::vector<SkinImage>& images, double top, std::vector<Cell>& cells) {
    double x = kMargin;
    double y = top;
    double rowHeight = 0;
    for (const SkinImage& image : images) {
        const double w = cellWidth(image);
        const double h = image.height + 2 * kTilePadding + kCaptionHeight;
        // The x > kMargin test puts a cell wider than the row at a row's start instead of after an
        // empty row. The 979-px title bar gives a 999-px cell at x 24 ending at 1023, within 1024;
        // the next 150-px cell would start at 1037, so it wraps.
        if (x > kMargin && x + w > kSheetWidth - kMargin) {
            x = kMargin;
            y += rowHeight + kGap;
            rowHeight = 0;
        }
        cells.push_back({&image, x, y, w, h});
        x += w + kGap;
        rowHeight = std::max(rowHeight, h);
    }
    return y + rowHeight;
}

void drawCell(cairo_t* cr, const Cell& cell, ImageShelf& shelf) {
    const SkinImage& image = *cell.image;
    const Rect tile{cell.x, cell.y, tileWidth(image), image.height + 2 * kTilePadding};
    const Color back = image.backdrop == Backdrop::Brand ? kBrand : kWhite;
    fillRoundedRect(cr, tile, 4, back);
    strokeRoundedRect(cr, tile, 4, 1, Color::argb(0xFFE0E4E9));
    // Frame boundaries of a strip, as faint ticks above and below the picture.
    const double frameWidth = static_cast<double>(image.width) / image.frames;
    for (int frame = 1; frame < image.frames; ++frame) {
        // Floor plus 0.5 puts each 1-px tick on a pixel centre; close.png's 25-px frames get ticks
        // 25 and 50 px into the picture, in the tile's top padding.
        const double fx = std::floor(tile.x + kTilePadding + frame * frameWidth) + 0.5;
        strokeLine(cr, fx, tile.y + 2, fx, tile.y + kTilePadding - 3, 1, kAccent.withAlpha(0.8));
    }
    // The shelf paints the picture by name at the tile's inner corner, inside the padding.
    shelf.paintFrame(cr, image.name, tile.x + kTilePadding, tile.y + kTilePadding);

    const double captionY = tile.y + tile.h + 4;
    drawText(cr, image.name, {cell.x, captionY, cell.w, 14}, 12, kInk, Align::Left);
    std::string detail = std::to_string(image.width) + " × " + std::to_string(image.height);
    if (image.frames > 1) {
        detail += "  ·  " + std::to_string(image.frames) + " frames of " +
                  std::to_string(image.width / image.frames);
    }
    drawText(cr, detail, {cell.x, captionY + 16, cell.w, 13}, 11, kMuted, Align::Left);
}

}  // namespace

void writeContactSheet(const std::vector<SkinImage>& images, ImageShelf& shelf,
                       const std::string& path) {
    std::vector<Cell> cells;
    const double gridTop = kMargin + kHeadingHeight;
    const double gridBottom = layOut(images, gridTop, cells);
    const double scenesTop = gridBottom + kMargin + kHeadingHeight;
    const double height = scenesTop + scenesHeight() + kMargin;

    // The canvas size is fixed when it is made, so the grid and scene heights are summed first;
    // ceil keeps a fractional bottom from being cut off.
    Canvas sheet(static_cast<int>(kSheetWidth), static_cast<int>(std::ceil(height)));
    cairo_t* cr = sheet.context();
    fillRoundedRect(cr, {0, 0, kSheetWidth, height}, 0, kSheetBack);

    drawText(cr, "Skin images — " + std::to_string(images.size()) + " pictures",
             {kMargin, kMargin, 600, 24}, 20, kInk, Align::Left);
    drawText(cr, "orange ticks mark frame boundaries of strips",
             {kSheetWidth - kMargin - 376, kMargin, 376, 24}, 12, kMuted, Align::Right);
    for (const Cell& cell : cells) {
        drawCell(cr, cell, shelf);
    }

    drawText(cr, "In place", {kMargin, gridBottom + kMargin, 600, 24}, 20, kInk, Align::Left);
    drawScenes(cr, shelf, kMargin + kTilePadding, scenesTop);
    sheet.savePng(path);
}

}  // namespace skinart
