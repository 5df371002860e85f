// Where the mouse is shows: a tab and a list row take their hover colour, and a text cut with
// "…" shows whole in the tooltip after the mouse rested on it.
#include <gtest/gtest.h>

#include "KitTestWorld.h"
#include "kit/Label.h"

namespace {

uint32_t PixelAt(kit::Desktop& desktop, kit::Point point) {
    cairo_surface_t* frame = desktop.Compose();
    const unsigned char* row =
        cairo_image_surface_get_data(frame) + point.y * cairo_image_surface_get_stride(frame);
    return reinterpret_cast<const uint32_t*>(row)[point.x];
}

kit::Point Middle(const kit::Control& control) {
    const kit::Rect& rect = control.GetPos();
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

TEST(KitHover, TabTakesItsHoverColourUnderTheMouse) {
    KitTestWorld world;
    RecordingWindow main(u"quillohelper.xml");
    ASSERT_TRUE(main.Open());
    world.automation.Find(u"no_device_page")->SetVisible(false);
    world.automation.Find(u"main_device_page")->SetVisible(true);
    world.desktop.Compose();  // lays the page out
    kit::Control* tab = world.automation.Find(u"neednt_repair");
    kit::Point corner{tab->GetPos().left + 3, tab->GetPos().top + 3};
    EXPECT_EQ(PixelAt(world.desktop, corner), 0xFFF0F0F0);
    world.desktop.MouseMove(Middle(*tab));
    EXPECT_EQ(PixelAt(world.desktop, corner), 0xFFE3F3FB);
    world.desktop.MouseMove({5, 700});
    EXPECT_EQ(PixelAt(world.desktop, corner), 0xFFF0F0F0);
}

TEST(KitHover, CutTextShowsWholeInTheToolTip) {
    const struct {
        const char16_t* name;
        std::u16string tip;
    } cases[] = {
        {u"iPhone", u""},  // fits: no tooltip
        {u"张三的 iPhone 15 Pro Max 工作用", u"张三的 iPhone 15 Pro Max 工作用"},
    };
    for (const auto& test : cases) {
        KitTestWorld world;
        RecordingWindow main(u"quillohelper.xml");
        ASSERT_TRUE(main.Open());
        auto* name = world.automation.FindAs<kit::Label>(u"DeviceName");
        name->SetText(test.name);
        world.desktop.Compose();
        EXPECT_EQ(name->GetShownToolTip(), test.tip);
        if (!test.tip.empty()) {
            world.desktop.MouseMove(Middle(*name));
            EXPECT_TRUE(world.automation.RunUntil(
                [&] { return world.desktop.GetShownToolTip() == test.tip; }, 10000));
        }
    }
}

}  // namespace
