// Closing the window: at once when nothing runs, after a confirmation while a download runs.
#include <gtest/gtest.h>

#include "AppWorld.h"
#include "app/QuilloHelperWnd.h"
#include "kit/Desktop.h"
#include "ui/CDeviceIpaItem.h"

namespace {

TEST(Closing, DuringADownloadAsksFirst) {
    AppWorld& world = AppWorld::Start();
    ASSERT_TRUE(world.WaitForLists());
    const std::string app = "com.quillo.demo.reader";
    ASSERT_TRUE(
        world.Store().AddFault(R"({"kind":"bandwidth","app":1003,"bytesPerSecond":32768})"));
    ASSERT_TRUE(world.ClickAction(app));
    ASSERT_TRUE(world.WaitFor([&] { return world.Row(app)->Record()->downloadsize.Load() > 0; }));

    world.AnswerNextDialog(u"cancelbtn", "dialog-quit-confirm");
    world.Screenshot("main-downloading");
    ASSERT_TRUE(world.Ui().Click(u"closebtn"));
    EXPECT_TRUE(world.Window().IsWindow());
    EXPECT_EQ(world.Row(app)->GetState(), STEP_DOWNLOADING);

    world.AnswerNextDialog(u"okbtn");
    ASSERT_TRUE(world.Ui().Click(u"closebtn"));
    ASSERT_TRUE(world.WaitFor([&] { return !world.Window().IsWindow(); }, 10000));
    EXPECT_TRUE(world.WaitForEvent("&a=Repairingclose"));
}

}  // namespace
