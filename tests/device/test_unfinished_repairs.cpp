// Listing the unfinished repairs of a device from the marked backups in a cache folder.
#include "device/UnfinishedRepairs.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

const std::string kUdid = "00008101-000A1B2C3D4E5F01";

class UnfinishedRepairsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place and creates the folder; the trailing slash lets
        // every path below be built by plain concatenation.
        char pattern[] = "/tmp/quillo-unfinished-XXXXXX";
        cache_ = std::string(mkdtemp(pattern)) + "/";
        device_ = cache_ + kUdid + "/";
        fs::create_directories(device_);
    }
    // This removes the whole temporary cache, including the packages, icons and symlink that a
    // test wrote into it.
    void TearDown() override { fs::remove_all(cache_); }

    // A backup folder of the app, with a mark of the given text unless it is null.
    std::string Backup(const std::string& bundleId, const char* mark) const {
        // Every backup gets a Documents folder; only the uninstall-started.mark file decides
        // whether it is listed, as the unmarked backup shows.
        const std::string folder = device_ + bundleId + "/";
        fs::create_directories(folder + "Documents");
        if (mark != nullptr) {
            std::ofstream(folder + "uninstall-started.mark") << mark;
        }
        return folder;
    }

    // The mark is a property list holding DisplayName, a fixed Version of 2.0.1, and PackagePath.
    static std::string MarkOf(const std::string& name, const std::string& package) {
        return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>DisplayName</key>"
               "<string>" +
               name +
               "</string><key>Version</key><string>2.0.1</string><key>PackagePath</key>"
               "<string>" +
               package + "</string></dict></plist>";
    }

    std::string cache_;
    std::string device_;
};

TEST_F(UnfinishedRepairsTest, ListsEachMarkedBackupWithWhatItRecorded) {
    // The notes package and its icon exist on disk; the icon sits beside the backup folders, named
    // after the bundle id.
    const std::string package = cache_ + "notes.ipa";
    std::ofstream(package) << "package";
    std::ofstream(device_ + "com.example.notes.png") << "icon";
    const std::string notes = Backup("com.example.notes", MarkOf("Notes 笔记", package).c_str());
    const std::string chess =
        Backup("com.example.chess", MarkOf("Chess", cache_ + "gone.ipa").c_str());
    // This older mark is plain text rather than a property list.
    const std::string older = Backup("com.example.older", "uninstall started\n");
    Backup("com.example.unmarked", nullptr);
    // The alias is a symlink to the notes backup, so a listing that followed it would report the
    // notes backup twice.
    fs::create_directory_symlink(notes, device_ + "com.example.alias");

    const std::vector<UnfinishedRepair> repairs = FindUnfinishedRepairsIn(cache_, kUdid);
    // There are three results: the unmarked backup and the symlinked alias are left out, and the
    // rest come sorted by bundle id.
    ASSERT_EQ(repairs.size(), 3u);
    EXPECT_EQ(repairs[0].bundleId, "com.example.chess");
    EXPECT_EQ(repairs[0].displayName, "Chess");
    // A recorded package that no longer exists is reported as an empty path.
    EXPECT_EQ(repairs[0].packagePath, "");  // to be downloaded again
    EXPECT_EQ(repairs[0].backupFolder, chess);
    EXPECT_EQ(repairs[1].bundleId, "com.example.notes");
    EXPECT_EQ(repairs[1].displayName, "Notes 笔记");
    EXPECT_EQ(repairs[1].version, "2.0.1");
    EXPECT_EQ(repairs[1].packagePath, package);
    EXPECT_EQ(repairs[1].iconPath, device_ + "com.example.notes.png");
    EXPECT_EQ(repairs[2].bundleId, "com.example.older");
    // A mark without details falls back to the bundle id for the display name.
    EXPECT_EQ(repairs[2].displayName, "com.example.older");  // a mark without details
    EXPECT_EQ(repairs[2].backupFolder, older);

    // A udid that would climb out of the cache, or one with no folder, yields an empty list.
    EXPECT_TRUE(FindUnfinishedRepairsIn(cache_, "../" + kUdid).empty());
    EXPECT_TRUE(FindUnfinishedRepairsIn(cache_, "00000000-unknown").empty());
}

}  // namespace
