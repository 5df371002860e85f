// Where the mouse is shows: a tab and a list row take their hover colour, and a text cut with
// "…" shows whole in the tooltip after the mouse rested on it.
#include <gtest/gtest.h>

#include "KitTestWorld.h"
#include "kit/Container.h"
#include "kit/Label.h"
#include "kit/PaintManager.h"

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

// A control taken out of the window (a row set aside) is neither hot nor under the mouse while
// out, and put back it is the same control, hovered again like any other.
TEST(KitHover, AControlTakenOutIsNoLongerHotAndComesBackWhole) {
    KitTestWorld world;
    RecordingWindow main(u"quillohelper.xml");
    ASSERT_TRUE(main.Open());
    world.desktop.Compose();
    kit::Control* button = world.automation.Find(u"refresh_btn");
    auto* parent = dynamic_cast<kit::Container*>(button->GetParent());
    ASSERT_NE(parent, nullptr);
    const kit::Point middle = Middle(*button);
    world.desktop.MouseMove(middle);
    kit::PaintManager& manager = main.GetPaintManager();
    ASSERT_EQ(manager.GetHot(), button);

    std::unique_ptr<kit::Control> taken = parent->Take(button);
    ASSERT_EQ(taken.get(), button);
    EXPECT_EQ(manager.GetHot(), nullptr);
    EXPECT_EQ(world.automation.Find(u"refresh_btn"), nullptr);
    EXPECT_EQ(parent->Take(button), nullptr);  // no longer a child
    button->SetText(u"while out");             // still usable
    world.desktop.Compose();
    EXPECT_NE(manager.FindControl(middle), button);

    ASSERT_EQ(parent->Add(std::move(taken)), button);
    world.desktop.Compose();
    EXPECT_EQ(world.automation.Find(u"refresh_btn"), button);
    EXPECT_EQ(button->GetText(), u"while out");
    EXPECT_EQ(manager.FindControl(middle), button);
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
