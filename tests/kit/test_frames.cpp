// The desktop shows frames by itself: a fade runs to its end and a change made by a timer
// reaches the screen while no input arrives at all.
#include <gtest/gtest.h>

#include "HeadlessBackend.h"
#include "KitTestWorld.h"
#include "kit/PaintManager.h"

namespace {

constexpr uint32_t kRecolourTimer = 7;
constexpr int kGenerousMs = 10000;

// A fading dialog that, when its timer fires, paints its root in one colour.
class RecolouringDialog : public FadingDialog {
public:
    LRESULT HandleMessage(uint32_t message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_TIMER && wParam == kRecolourTimer) {
            KillTimer(kRecolourTimer);
            paintManager_.GetRoot()->SetBkImage(u"");
            paintManager_.GetRoot()->SetBkColor(0xFF123456);
            return 0;
        }
        return FadingDialog::HandleMessage(message, wParam, lParam);
    }
};

uint32_t PixelAt(cairo_surface_t* frame, kit::Point point) {
    if (frame == nullptr) {
        return 0;
    }
    cairo_surface_flush(frame);
    const unsigned char* row =
        cairo_image_surface_get_data(frame) + point.y * cairo_image_surface_get_stride(frame);
    return reinterpret_cast<const uint32_t*>(row)[point.x];
}

// The dialog drawn alone at full opacity, at a point of its own client area.
uint32_t OpaquePixelOf(kit::Window& dialog, kit::Point client) {
    kit::Size size = dialog.GetClientSize();
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.cx, size.cy);
    cairo_t* cr = cairo_create(picture);
    dialog.Paint(cr);
    cairo_destroy(cr);
    uint32_t pixel = PixelAt(picture, client);
    cairo_surface_destroy(picture);
    return pixel;
}

struct FramesWorld : KitTestWorld {
    FramesWorld() {
        EXPECT_TRUE(main.Open());
        EXPECT_TRUE(dialog.Create(&main, u"dialog", WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, 0, 0));
        dialog.CenterWindow();
    }
    kit::HeadlessBackend& Screen() {
        return static_cast<kit::HeadlessBackend&>(desktop.GetBackend());
    }
    // The colour the screen shows at a point of the dialog's client area.
    uint32_t ShownInDialog(kit::Point client) {
        kit::Rect rect = dialog.GetWindowRect();
        return PixelAt(Screen().ShownFrame(), {rect.left + client.x, rect.top + client.y});
    }

    RecordingWindow main{u"quillohelper.xml"};
    RecolouringDialog dialog;
};

TEST(KitFrames, FadeReachesFullOpacityWithoutInput) {
    FramesWorld world;
    const kit::Point blueLine{100, 36};  // unlike anything behind the dialog
    world.dialog.ShowWindow(true, true);
    ASSERT_TRUE(world.desktop.IsAnimating());
    uint32_t opaque = OpaquePixelOf(world.dialog, blueLine);
    // Nothing but the loop runs: no mouse, no key, no message from elsewhere.
    EXPECT_TRUE(
        world.loop.RunUntil([&] { return world.ShownInDialog(blueLine) == opaque; }, kGenerousMs));
    EXPECT_FALSE(world.desktop.IsAnimating());
}

TEST(KitFrames, ChangeMadeByATimerIsShownWithoutInput) {
    FramesWorld world;
    world.dialog.ShowWindow(true, true);
    world.dialog.SetTimer(kRecolourTimer, 50);
    EXPECT_TRUE(world.loop.RunUntil(
        [&] {
            return world.ShownInDialog({10, 150}) == 0xFF123456;
        },
        kGenerousMs));
}

}  // namespace
