// The small text formats of the layouts: image descriptions, rectangles, sizes and colours,
// including the malformed ones a hand-written layout or a run-time path may produce.
#include <gtest/gtest.h>

#include "ImageDescription.h"
#include "kit/Color.h"

namespace {

// Each case pairs an attribute text with what it should yield: dest and source stay empty unless
// given well formed, and corner, a plain rectangle, keeps its default unless given.
TEST(KitDescriptions, ImageDescriptions) {
    struct Case {
        const char16_t* text;
        const char* file;
        std::optional<kit::Rect> dest;
        std::optional<kit::Rect> source;
        kit::Rect corner;
    };
    // A bare name with no key is taken whole as the file, values may be quoted with ' or ", a
    // three-number source is dropped while the file is kept, an unterminated quote or a missing
    // value leaves the file empty, and keys may come in any order.
    const Case cases[] = {
        {u"titlebar.png", "titlebar.png", {}, {}, {}},
        {u"file='repair_btn.png' dest='0,0,90,28' source='90,0,180,28'",
         "repair_btn.png",
         kit::Rect{0, 0, 90, 28},
         kit::Rect{90, 0, 180, 28},
         {}},
        {u"file='dlgbkshadow.png' corner='40,8,8,8'", "dlgbkshadow.png", {}, {}, {40, 8, 8, 8}},
        {u"file=\"progress_back.png\" corner=\"5,1,5,1\"",
         "progress_back.png",
         {},
         {},
         {5, 1, 5, 1}},
        {u"file='/home/u/缓存/图标.png'", "/home/u/缓存/图标.png", {}, {}, {}},
        {u"file='a.png' source='1,2,3'", "a.png", {}, {}, {}},
        {u"file='unterminated.png", "", {}, {}, {}},
        {u"file=", "", {}, {}, {}},
        {u"source='0,0,1,1' file='last.png'", "last.png", {}, kit::Rect{0, 0, 1, 1}, {}},
    };
    for (const Case& test : cases) {
        kit::ImageDescription image = kit::ImageDescription::Parse(test.text);
        EXPECT_EQ(image.file, test.file);
        // The parsed file name goes with each failure so the failing case can be found.
        EXPECT_EQ(image.dest, test.dest) << image.file;
        EXPECT_EQ(image.source, test.source) << image.file;
        EXPECT_EQ(image.corner, test.corner) << image.file;
    }
}

TEST(KitDescriptions, RectanglesSizesAndColours) {
    EXPECT_EQ(kit::ParseRect("921,0,946,26"), (kit::Rect{921, 0, 946, 26}));
    EXPECT_EQ(kit::ParseRect(" 4, 4 ,6,6"), (kit::Rect{4, 4, 6, 6}));
    EXPECT_EQ(kit::ParseRect("-5,0,5,1"), (kit::Rect{-5, 0, 5, 1}));
    // A rectangle needs exactly four comma-separated integers; spaces and a minus sign pass, but
    // an empty field, a trailing comma or the wrong count refuse the whole text.
    for (const char* bad : {"", "1,2,3", "1,2,3,4,5", "1,,3,4", "a,b,c,d", "1,2,3,4,"}) {
        EXPECT_FALSE(kit::ParseRect(bad).has_value()) << bad;
    }
    ASSERT_TRUE(kit::ParseSize("980,710").has_value());
    EXPECT_EQ(kit::ParseSize("980,710")->cx, 980);
    EXPECT_FALSE(kit::ParseSize("980").has_value());
    // A colour is '#' and eight hex digits read as one number, or six digits that get FF above
    // them, so "#14B4F0" also gives 0xFF14B4F0.
    EXPECT_EQ(kit::ParseColor("#FF14B4F0"), 0xFF14B4F0u);
    EXPECT_EQ(kit::ParseColor("#14B4F0"), 0xFF14B4F0u);
    for (const char* bad : {"", "FF14B4F0", "#FF14B4F", "#GG14B4F0", "#FF14B4F0A"}) {
        EXPECT_FALSE(kit::ParseColor(bad).has_value()) << bad;
    }
}

}  // namespace
