// An app opened and used after its repair's restore was cut short: the retry shows both
// copies, restores none of them over the other, keeps the one not chosen on the PC and
// says where it is.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "AppWorld.h"
#include "app/QuilloHelperWnd.h"
#include "device/KeptCopies.h"
#include "kit/Desktop.h"
#include "ui/CDeviceIpaItem.h"

namespace {

namespace fs = std::filesystem;

TEST(KeepCopy, RetryAfterTheAppWasUsedAsksAndKeepsTheOtherCopy) {
    AppWorld& world = AppWorld::Start();
    ASSERT_TRUE(world.WaitForLists());
    const std::string app = "com.quillo.demo.notes";
    const std::string backup = world.CacheFolder() + world.Udid() + "/" + app + "/";
    CDeviceIpaItem* row = world.Row(app);
    ASSERT_NE(row, nullptr);

    // Once the backup is marked, one of its files is swapped for a link, which the restore
    // refuses to follow: the restore stops there, with the new app installed.
    fs::path blocked;
    ASSERT_TRUE(world.ClickAction(app));
    ASSERT_TRUE(world.WaitFor(
        [&] {
            if (!fs::exists(backup + "uninstall-started.mark")) {
                return false;
            }
            for (const auto& entry : fs::recursive_directory_iterator(backup + "Documents")) {
                if (entry.is_regular_file()) {
                    blocked = entry.path();
                    break;
                }
            }
            fs::rename(blocked, blocked.string() + ".aside");
            fs::create_symlink("/etc/hostname", blocked);
            return true;
        },
        180000));
    ASSERT_TRUE(world.WaitFor([&] { return row->GetState() == STEP_REPAIR_FAILED; }, 300000));
    fs::remove(blocked);
    fs::rename(blocked.string() + ".aside", blocked);
    ASSERT_TRUE(world.SigningOnDevice(app).starts_with("NEWTEAM002."));

    // The person opens the app and writes a note before trying again.
    const fs::path container = world.Device().containerPath(world.Udid(), app);
    std::ofstream(container / "Documents/written-after.txt") << "a new note\n";
    const auto used = world.AppData(app);

    std::u16string backupText;
    std::u16string phoneText;
    kit::Desktop::Current().When([&] { return world.Ui().IsShown(u"keep_phone_btn"); },
                                 [&] {
                                     backupText = world.Ui().Text(u"keep_copy_backup");
                                     phoneText = world.Ui().Text(u"keep_copy_phone");
                                     world.Screenshot("dialog-keep-copy");
                                     world.Ui().Click(u"keep_phone_btn");
                                 });
    ASSERT_TRUE(world.ClickAction(app));
    ASSERT_TRUE(world.WaitFor([&] { return row->GetState() == STEP_REPAIRED; }, 300000))
        << "state " << row->GetState();
    EXPECT_TRUE(backupText.starts_with(u"电脑上的备份：")) << backupText.size();
    EXPECT_TRUE(phoneText.starts_with(u"手机上的数据：")) << phoneText.size();
    EXPECT_EQ(world.AppData(app), used);
    EXPECT_TRUE(world.SigningOnDevice(app).starts_with("NEWTEAM002."));

    const std::vector<KeptCopy> kept = FindKeptCopiesIn(world.CacheFolder(), world.Udid());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].bundleId, app);
    EXPECT_FALSE(kept[0].fromPhone);
    EXPECT_FALSE(fs::exists(kept[0].folder + "Documents/written-after.txt"));
    EXPECT_NE(row->StatusToolTip().find(u"另一份数据保留在电脑上"), std::u16string::npos);
    EXPECT_FALSE(fs::exists(backup));
}

}  // namespace
