// Closing the window: at once when nothing runs, after a confirmation while a download runs,
// whether the close button or the window manager asks; meanwhile commands that cannot act say
// why.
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

    // Commands that cannot act now say why in the status bar.
    ASSERT_TRUE(world.Ui().Click(u"refresh_btn"));
    EXPECT_EQ(world.Ui().Text(u"DeviceTipInfo"), u"正在下载或修复应用，完成后才能刷新");
    world.Screenshot("main-refresh-refused");
    ASSERT_TRUE(world.Ui().Click(u"repair_all"));
    EXPECT_EQ(world.Ui().Text(u"DeviceTipInfo"), u"请先勾选需要修复的应用，再点击一键修复");
    EXPECT_NE(world.Row(app), nullptr);  // the refresh did not clear the lists

    world.AnswerNextDialog(u"cancelbtn", "dialog-quit-confirm");
    world.Screenshot("main-downloading");
    ASSERT_TRUE(world.Ui().Click(u"closebtn"));
    EXPECT_TRUE(world.Window().IsWindow());
    EXPECT_EQ(world.Row(app)->GetState(), STEP_DOWNLOADING);

    // The window manager's close (Alt+F4) asks the same question.
    bool asked = false;
    kit::Desktop::Current().When(
        [&] { return world.Ui().IsShown(u"okbtn") && world.Ui().IsShown(u"cancelbtn"); },
        [&] {
            asked = true;
            world.Ui().Click(u"cancelbtn");
        });
    kit::Desktop::Current().CloseHost();
    ASSERT_TRUE(world.WaitFor([&] { return asked; }, 10000));
    EXPECT_TRUE(world.Window().IsWindow());
    EXPECT_EQ(world.Row(app)->GetState(), STEP_DOWNLOADING);

    world.AnswerNextDialog(u"okbtn");
    ASSERT_TRUE(world.Ui().Click(u"closebtn"));
    ASSERT_TRUE(world.WaitFor([&] { return !world.Window().IsWindow(); }, 10000));
    EXPECT_TRUE(world.WaitForEvent("&a=Repairingclose"));
}

}  // namespace
