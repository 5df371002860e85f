// A package that is not what the catalogue promised (another signing) is found out before the
// phone is touched: the row says why, the package is gone, the app and its data are as they
// were.
#include <gtest/gtest.h>

#include <filesystem>

#include "AppWorld.h"
#include "app/QuilloHelperWnd.h"
#include "repair/IpaItemInfo.h"
#include "ui/CDeviceIpaItem.h"

namespace {

// Matches the bundleId of the first entry in kStore.
constexpr char kReader[] = "com.quillo.demo.reader";

// The sample store's reader app, served signed by someone the catalogue never named.
constexpr char kStore[] = R"({"apps": [
  {"id": 1003, "bundleId": "com.quillo.demo.reader", "simpleName": "书香阅读", "version": "1.4",
   "osVersion": "8.0", "appleCode": "APPSTORE01.com.quillo.demo.reader",
   "safeCode": "NEWTEAM002.com.quillo.demo.reader",
   "loseSafeCode": "OLDTEAM001.com.quillo.demo.reader,OLDTEAM000.com.quillo.demo.reader",
   "type": 1, "signingId": "ATTACKER01.com.quillo.demo.reader",
   "package": {"parts": 1, "sizeKiB": 384}},
  {"id": 1100, "bundleId": "com.quillo.app", "simpleName": "奎洛苹果商店", "version": "3.0.0",
   "osVersion": "8.0", "appleCode": "APPSTORE01.com.quillo.app",
   "safeCode": "NEWTEAM002.com.quillo.app", "loseSafeCode": "OLDTEAM001.com.quillo.app",
   "type": 1, "package": {"parts": 1, "sizeKiB": 256}}
]})";

// True when the device's cache folder holds any entry whose name starts with the bundle id and an
// underscore, as a downloaded package's name does; the app's backup folder, named by the bundle id
// alone, never counts.
bool HasPackageOf(const std::string& bundleId) {
    AppWorld& world = AppWorld::Get();
    for (const auto& entry :
         std::filesystem::directory_iterator(world.CacheFolder() + world.Udid())) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(bundleId + "_")) {
            return true;
        }
    }
    return false;
}

TEST(PackageIdentity, AForeignSigningNeverReachesThePhone) {
    AppWorld& world = AppWorld::Start(true, kStore);
    ASSERT_TRUE(world.WaitForLists());
    // Data and signing are read before the click and must be non-empty, so the equality checks at
    // the end compare real values rather than two empty ones.
    const auto dataBefore = world.AppData(kReader);
    const std::string signingBefore = world.SigningOnDevice(kReader);
    ASSERT_FALSE(dataBefore.empty());
    ASSERT_FALSE(signingBefore.empty());

    ASSERT_TRUE(world.ClickAction(kReader));
    CDeviceIpaItem* row = world.Row(kReader);
    // Waits for any end state, success included, so a wrong outcome fails the expectations below
    // instead of running out the 180 seconds.
    ASSERT_TRUE(world.WaitFor(
        [&] {
            const int32_t state = row->GetState();
            return state == STEP_REPAIRED || state == STEP_REPAIR_FAILED ||
                   state == STEP_DOWNLOAD_FAILED;
        },
        180000));
    EXPECT_EQ(row->GetState(), STEP_REPAIR_FAILED);
    EXPECT_NE(row->StatusText(), u"修复成功");
    EXPECT_EQ(row->Record()->failureReason, "安装包签名与商店不符，已删除，重试将重新下载");
    // The package is gone, and no uninstall-started mark was written, so the phone's copy was
    // never touched.
    EXPECT_FALSE(HasPackageOf(kReader));
    EXPECT_FALSE(std::filesystem::exists(world.CacheFolder() + world.Udid() + "/" + kReader +
                                         "/uninstall-started.mark"));
    // The device's signing and app data must be the same as before the click.
    EXPECT_EQ(world.SigningOnDevice(kReader), signingBefore);
    EXPECT_EQ(world.AppData(kReader), dataBefore);
    // No repair success was reported for any app.
    EXPECT_EQ(world.CountEvent("&a=RepairSuccess"), 0);
}

}  // namespace
