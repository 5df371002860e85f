// The cache folder and the removal of folder trees, on real files in a temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "TestFiles.h"
#include "common/CacheFolder.h"

namespace fs = std::filesystem;

namespace {

// XDG_DATA_HOME is pointed into the temporary folder, so GetCacheFolder resolves to
// root_/data/QuilloCache. TearDown restores the previous value, unsetting the variable if it was
// empty, and gives the owner full rights on root_ again.
class CacheFolderTest : public testing::Test {
protected:
    void SetUp() override {
        savedXdg_ = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
        setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    }
    void TearDown() override {
        if (savedXdg_.empty()) {
            unsetenv("XDG_DATA_HOME");
        } else {
            setenv("XDG_DATA_HOME", savedXdg_.c_str(), 1);
        }
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add);
    }
    static void Write(const fs::path& path, const std::string& text = "data") {
        test_files::WriteFile(path, text);
    }

    test_files::TemporaryFolder scratch_{"quillo-cache"};
    // This is a reference to scratch_'s path. It is declared after scratch_ so that it binds to an
    // object that is already constructed.
    const fs::path& root_ = scratch_.path();
    std::string savedXdg_;
};

TEST_F(CacheFolderTest, IsCreatedOnceAndKeepsItsContents) {
    std::string folder = GetCacheFolder();
    // The returned path ends with a slash, so callers append names directly.
    EXPECT_EQ(folder, (root_ / "data" / "QuilloCache").string() + "/");
    EXPECT_TRUE(fs::is_directory(folder));
    Write(folder + "UDID/app.png");
    EXPECT_EQ(GetCacheFolder(), folder);
    EXPECT_TRUE(fs::exists(folder + "UDID/app.png"));
}

TEST_F(CacheFolderTest, IsPrivateWhetherNewOrLeftOpenByAnOlderVersion) {
    // The mask 07777 keeps the setuid, setgid and sticky bits as well as the permissions, so any
    // of them set would fail the 0700 check.
    const auto modeOf = [](const std::string& path) {
        struct stat info {};
        stat(path.c_str(), &info);
        return info.st_mode & 07777;
    };
    std::string folder = GetCacheFolder();
    EXPECT_EQ(modeOf(folder), 0700u);
    CreateFolder(folder + "UDID");
    EXPECT_EQ(modeOf(folder + "UDID"), 0700u);

    // A folder left at 0755 is narrowed back to 0700 on the next call, and its path stays the
    // same.
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(GetCacheFolder(), folder);
    EXPECT_EQ(modeOf(folder), 0700u);
}

// A cache folder someone else could write into is refused, and left as it is; so is, where
// the test may give it away, a folder of another user.
TEST_F(CacheFolderTest, RefusesAFolderOthersCouldWriteInto) {
    const std::string folder = GetCacheFolder();
    EXPECT_EQ(CacheFolderProblem(folder), "");
    // Each mode lets the group or others write. Each is refused, and the mode is left unchanged.
    for (const fs::perms mode : {fs::perms::all, fs::perms::owner_all | fs::perms::group_write,
                                 fs::perms::owner_all | fs::perms::others_write}) {
        fs::permissions(folder, mode);
        EXPECT_NE(CacheFolderProblem(GetCacheFolder()), "") << static_cast<int>(mode);
        EXPECT_EQ(fs::status(folder).permissions(), mode) << "left for the user to see";
    }
    fs::permissions(folder, fs::perms::owner_all);

    // A link in its place is never followed: it makes way for a private folder.
    fs::rename(folder, root_ / "elsewhere");
    // This file proves that the link's target keeps its contents when the link is replaced.
    Write(root_ / "elsewhere" / "kept");
    fs::create_directory_symlink(root_ / "elsewhere", root_ / "data" / "QuilloCache");
    EXPECT_NE(CacheFolderProblem(folder), "");
    EXPECT_EQ(CacheFolderProblem(GetCacheFolder()), "");
    EXPECT_FALSE(fs::is_symlink(root_ / "data" / "QuilloCache"));
    EXPECT_TRUE(fs::exists(root_ / "elsewhere" / "kept"));

    // Only root can chown to another uid. The folder is given back to uid 0 afterwards so the
    // final check passes.
    if (geteuid() == 0) {
        ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
        EXPECT_NE(CacheFolderProblem(GetCacheFolder()), "");
        ASSERT_EQ(chown(folder.c_str(), 0, 0), 0);
    }
    EXPECT_EQ(CacheFolderProblem(GetCacheFolder()), "");
}

TEST_F(CacheFolderTest, ReplacesAPlainFileOfTheSameName) {
    Write(root_ / "data" / "QuilloCache", "not a folder");
    std::string folder = GetCacheFolder();
    EXPECT_TRUE(fs::is_directory(folder));
}

// Neither a file at mode 0444 nor a folder at mode 0555 stops the removal.
TEST_F(CacheFolderTest, RemovesReadOnlyFilesNestedFoldersAndDotFiles) {
    fs::path tree = root_ / "backup";
    Write(tree / "Documents" / ".hidden");
    Write(tree / "Library" / "Preferences" / "a.plist");
    Write(tree / "readonly.txt");
    chmod((tree / "readonly.txt").c_str(), 0444);
    chmod((tree / "Library" / "Preferences").c_str(), 0555);
    RemoveFolderTree(tree.string() + "/");
    EXPECT_FALSE(fs::exists(tree));
}

// Links inside the tree are removed as links. Whatever they point at outside the tree survives.
TEST_F(CacheFolderTest, NeverFollowsSymbolicLinksOutOfTheTree) {
    fs::path outside = root_ / "outside";
    Write(outside / "keep.txt");
    fs::path tree = root_ / "backup";
    Write(tree / "file");
    fs::create_directory_symlink(outside, tree / "linkToFolder");
    fs::create_symlink(outside / "keep.txt", tree / "linkToFile");
    RemoveFolderTree(tree.string());
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));

    // A link given as the folder itself is removed as a link.
    fs::create_directory_symlink(outside, root_ / "alias");
    RemoveFolderTree((root_ / "alias").string() + "/");
    EXPECT_FALSE(fs::is_symlink(root_ / "alias"));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
}

TEST_F(CacheFolderTest, MissingPathIsNotAnError) {
    RemoveFolderTree((root_ / "nothing" / "here").string());
    EXPECT_TRUE(fs::exists(root_));
}

}  // namespace
