// Comparing what the desktop shows with a reviewed golden picture. After an intended change of
// the look, run the test once with QUILLO_UPDATE_GOLDENS=1 to write new goldens, and review them
// before committing.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "kit/Desktop.h"

namespace golden_picture {

// A pixel counts as different when a channel is off by more than this; fonts and scaling
// may round differently between library builds.
constexpr int kChannelTolerance = 24;
constexpr double kDifferentPixelShare = 0.002;

inline bool Updating() {
    const char* update = std::getenv("QUILLO_UPDATE_GOLDENS");
    return update != nullptr && std::strcmp(update, "1") == 0;
}

// The part of the frame inside `area` (desktop coordinates), as a picture of its own.
inline cairo_surface_t* Cut(cairo_surface_t* frame, const kit::Rect& area) {
    cairo_surface_t* part =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, area.Width(), area.Height());
    cairo_t* cr = cairo_create(part);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, frame, -area.left, -area.top);
    cairo_paint(cr);
    cairo_destroy(cr);
    return part;
}

inline long DifferentPixels(cairo_surface_t* a, cairo_surface_t* b) {
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    int width = cairo_image_surface_get_width(a);
    int height = cairo_image_surface_get_height(a);
    long different = 0;
    for (int y = 0; y < height; ++y) {
        const uint8_t* rowA =
            cairo_image_surface_get_data(a) + y * cairo_image_surface_get_stride(a);
        const uint8_t* rowB =
            cairo_image_surface_get_data(b) + y * cairo_image_surface_get_stride(b);
        for (int x = 0; x < width * 4; x += 4) {
            for (int channel = 0; channel < 4; ++channel) {
                if (std::abs(rowA[x + channel] - rowB[x + channel]) > kChannelTolerance) {
                    ++different;
                    break;
                }
            }
        }
    }
    return different;
}

// Writes the frame (or its part inside `area`) as the golden when asked to, else expects it to
// look like the golden.
inline void ExpectLooksLike(kit::Desktop& desktop, const std::filesystem::path& golden,
                            std::optional<kit::Rect> area = std::nullopt) {
    cairo_surface_t* frame = desktop.Compose();
    cairo_surface_t* shown = area ? Cut(frame, *area) : cairo_surface_reference(frame);
    if (Updating()) {
        std::filesystem::create_directories(golden.parent_path());
        EXPECT_EQ(cairo_surface_write_to_png(shown, golden.c_str()), CAIRO_STATUS_SUCCESS);
        cairo_surface_destroy(shown);
        return;
    }
    cairo_surface_t* expected = cairo_image_surface_create_from_png(golden.c_str());
    const std::string name = golden.filename().string();
    if (cairo_surface_status(expected) != CAIRO_STATUS_SUCCESS) {
        ADD_FAILURE() << "no golden picture " << golden;
    } else if (cairo_image_surface_get_width(expected) != cairo_image_surface_get_width(shown) ||
               cairo_image_surface_get_height(expected) != cairo_image_surface_get_height(shown)) {
        ADD_FAILURE() << name << ": the frame is " << cairo_image_surface_get_width(shown) << "x"
                      << cairo_image_surface_get_height(shown) << ", the golden "
                      << cairo_image_surface_get_width(expected) << "x"
                      << cairo_image_surface_get_height(expected);
    } else {
        long different = DifferentPixels(shown, expected);
        int pixels = cairo_image_surface_get_width(shown) * cairo_image_surface_get_height(shown);
        if (different > static_cast<long>(kDifferentPixelShare * pixels)) {
            // Kept for a look at what changed.
            std::filesystem::path actual =
                std::filesystem::temp_directory_path() / ("actual-" + name);
            cairo_surface_write_to_png(shown, actual.c_str());
            ADD_FAILURE() << name << ": " << different << " pixels differ; the frame (" << actual
                          << ") is not like " << golden;
        }
    }
    cairo_surface_destroy(expected);
    cairo_surface_destroy(shown);
}

}  // namespace golden_picture
