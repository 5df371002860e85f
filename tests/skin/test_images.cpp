// The skin's pictures: every file the layouts and the code name is there, with its pixel
// size, and every frame of a strip is drawn and differs from its neighbours.

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Joined onto QUILLO_SOURCE_DIR, which this file does not define, so every test here reads the
// pictures in place in the source tree, not from a copy.
const fs::path kImages = fs::path(QUILLO_SOURCE_DIR) / "skin" / "images";

// One expected picture: its file name inside kImages, the pixel size of the whole file, and how
// many equal-width frames sit side by side in it, where 1 means a single image.
struct Picture {
    const char* name;
    int width;
    int height;
    // Must divide width exactly; for example refresh_btn.png is 248 wide with 4 frames, so each
    // frame is 62 pixels wide and frame 2 covers x from 124 to 185.
    int frames;
};

// Sizes fixed by the layouts and by the code that cuts frames out of strips; the others
// are the sizes the layouts were drawn for.
const std::vector<Picture> kPictures = {
    {"titlebar.png", 979, 130, 1},
    {"mix.png", 75, 26, 3},
    {"close.png", 75, 26, 3},
    {"iphone_icon.png", 16, 25, 1},
    {"dlgbkshadow.png", 198, 135, 1},
    {"search_edit.png", 238, 28, 1},
    {"search_btn.png", 22, 22, 1},
    {"search_cancel.png", 22, 22, 1},
    {"refresh_btn.png", 248, 28, 4},
    {"onekey_repair_btn.png", 360, 28, 4},
    {"repair_btn.png", 360, 28, 4},
    {"pause_btn.png", 360, 28, 4},
    {"resume_btn.png", 360, 28, 4},
    {"retry_btn.png", 360, 28, 4},
    {"feedback_btn.png", 450, 28, 5},
    {"ok_btn.png", 174, 28, 3},
    {"cancel_btn.png", 174, 28, 3},
    {"dlg_close_btn_n.png", 14, 14, 1},
    {"dlg_close_btn_h.png", 14, 14, 1},
    {"dlg_close_btn_p.png", 14, 14, 1},
    {"checkbox.png", 100, 20, 5},
    {"tab_bg.png", 980, 40, 1},
    {"tab_header_selected_bg.png", 224, 39, 1},
    {"list_header_bg.png", 20, 30, 1},
    {"list_header_item_bg.png", 20, 30, 1},
    {"list_header_sep.png", 1, 30, 1},
    {"scrollbar_bg.png", 10, 20, 1},
    {"scrollbar_handle.png", 10, 20, 1},
    {"progress_back.png", 20, 6, 1},
    {"progress_fore_blue.png", 20, 6, 1},
    {"new_icon.png", 36, 16, 1},
    {"iphone_black.png", 70, 120, 1},
    {"imac_black.png", 272, 230, 1},
    {"device_connect_line.png", 214, 40, 1},
    {"device_disconnect_line.png", 214, 40, 1},
    {"checked_device.png", 38, 38, 1},
    {"unchecked_device.png", 38, 38, 1},
    {"no_apps_icon.png", 88, 92, 1},
    {"no_recommend_icon.png", 88, 92, 1},
    {"tip_icon.png", 18, 18, 1},
    {"repair_flag_icon.png", 56, 56, 1},
    {"iphone_disconnnect.png", 56, 56, 1},
    {"guide1.png", 160, 160, 1},
    {"guide2.png", 160, 160, 1},
    {"guide3.png", 160, 160, 1},
    {"copy_qq_num_tip.png", 117, 32, 1},
    {"abort_h.png", 16, 16, 1},
    {"abort_n.png", 16, 16, 1},
    {"abort_p.png", 16, 16, 1},
};

// A decoded picture, released when it goes out of scope.
class Decoded {
public:
    // Cairo hands back a surface in an error state instead of null when the file is missing or not
    // a PNG, so callers check ok() before they read the size or pixels.
    explicit Decoded(const fs::path& path)
        : surface_(cairo_image_surface_create_from_png(path.c_str())) {}
    // Runs even for a failed load; copying is deleted so that each surface is destroyed exactly
    // once.
    ~Decoded() { cairo_surface_destroy(surface_); }
    Decoded(const Decoded&) = delete;
    Decoded& operator=(const Decoded&) = delete;

    bool ok() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
    int width() const { return cairo_image_surface_get_width(surface_); }
    int height() const { return cairo_image_surface_get_height(surface_); }
    // Finds the row through the stride, which may be wider than width times 4, then indexes 32-bit
    // words; x and y are not checked, so callers keep them inside width and height.
    // hasVisiblePixel and the shadow test read the top 8 bits of the word as alpha.
    std::uint32_t pixel(int x, int y) const {
        const unsigned char* row =
            cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
        return reinterpret_cast<const std::uint32_t*>(row)[x];
    }

    // The pixels of frame `frame` of a strip of `frames` frames, row by row.
    std::vector<std::uint32_t> frame(int frames, int frame) const {
        // Integer division. mix.png is 75 wide with 3 frames, giving 25, so frame 1 is x from 25
        // to 49. Zero frames would divide by zero, and the caller asserts the division leaves no
        // remainder.
        const int frameWidth = width() / frames;
        // Pixels are gathered row by row in a fixed order, so two frames compare equal only when
        // every pixel matches at the same place.
        std::vector<std::uint32_t> pixels;
        for (int y = 0; y < height(); ++y) {
            for (int x = frame * frameWidth; x < (frame + 1) * frameWidth; ++x) {
                pixels.push_back(pixel(x, y));
            }
        }
        return pixels;
    }

private:
    cairo_surface_t* surface_;
};

// Returns true at the first pixel whose top byte, the alpha, is non-zero; an all-transparent frame
// or an empty vector gives false.
bool hasVisiblePixel(const std::vector<std::uint32_t>& pixels) {
    for (std::uint32_t p : pixels) {
        if ((p >> 24) != 0) {
            return true;
        }
    }
    return false;
}

// The folder and the table must match both ways: a picture file that is not listed fails this
// test, and so does a listed name that has no file.
TEST(SkinImages, FolderHoldsExactlyTheNamedPictures) {
    std::set<std::string> expected;
    for (const Picture& picture : kPictures) {
        expected.insert(picture.name);
    }
    // kPictures has 49 entries, so a set smaller than that means a name was repeated. The assert
    // stops the test here so that the folder comparison is not muddled by it.
    ASSERT_EQ(expected.size(), 49u) << "a name is listed twice";
    std::set<std::string> found;
    // Not recursive, so files in subfolders are neither required nor reported, and files that are
    // not .png are ignored. It throws if the folder is missing.
    for (const auto& entry : fs::directory_iterator(kImages)) {
        if (entry.path().extension() == ".png") {
            found.insert(entry.path().filename().string());
        }
    }
    EXPECT_EQ(found, expected);
}

TEST(SkinImages, EachPictureHasItsSizeAndVisibleDistinctFrames) {
    for (const Picture& picture : kPictures) {
        // Adds the picture name, and the frame number further down, to every failure message from
        // this loop.
        SCOPED_TRACE(picture.name);
        const Decoded image(kImages / picture.name);
        ASSERT_TRUE(image.ok()) << "not a readable PNG";
        EXPECT_EQ(image.width(), picture.width);
        EXPECT_EQ(image.height(), picture.height);
        // A picture with the wrong size would be cut at the wrong frame width, or read past its
        // edge, so only its size mismatch is reported.
        if (image.width() != picture.width || image.height() != picture.height) {
            continue;
        }
        ASSERT_EQ(picture.width % picture.frames, 0);
        // Starts empty, so frame 0 always differs from it. Each frame is compared only with the
        // frame just before it, so frames 0 and 2 may still be equal.
        std::vector<std::uint32_t> previous;
        for (int frame = 0; frame < picture.frames; ++frame) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            const std::vector<std::uint32_t> pixels = image.frame(picture.frames, frame);
            EXPECT_TRUE(hasVisiblePixel(pixels)) << "frame is empty";
            EXPECT_NE(pixels, previous) << "frame repeats the one before it";
            previous = pixels;
        }
    }
}

// The dialog shadow is stretched as a nine-part image; its outer edge must fade out and its
// middle must be the same everywhere so stretching leaves no seams.
TEST(SkinImages, DialogShadowFadesOutwardsAndHasAUniformMiddle) {
    const Decoded shadow(kImages / "dlgbkshadow.png");
    ASSERT_TRUE(shadow.ok());
    const int w = shadow.width();
    const int h = shadow.height();
    // The middle of the left column and the middle of the top row must be fully transparent.
    EXPECT_EQ(shadow.pixel(0, h / 2) >> 24, 0u);
    EXPECT_EQ(shadow.pixel(w / 2, 0) >> 24, 0u);
    // Alpha taken 6 rows down must be greater than alpha 3 rows down, so the shadow gets denser
    // towards the inside.
    const std::uint32_t edge = shadow.pixel(w / 2, 6) >> 24;
    EXPECT_GT(edge, shadow.pixel(w / 2, 3) >> 24);
    EXPECT_GT(edge, 0u);
    EXPECT_LT(edge, 255u) << "a shadow is translucent";
    // For the listed 198×135 shadow this covers x from 40 to 189 and y from 8 to 126. Every pixel
    // there must equal the one at (40,8) in colour and in alpha. ASSERT stops at the first
    // difference, so one seam does not report thousands of pixels.
    const std::uint32_t middle = shadow.pixel(40, 8);
    for (int y = 8; y < h - 8; ++y) {
        for (int x = 40; x < w - 8; ++x) {
            ASSERT_EQ(shadow.pixel(x, y), middle) << "at " << x << "," << y;
        }
    }
}

}  // namespace
