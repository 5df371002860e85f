// Removing served folders in the background, on real folders: the name is free at once, the
// files go before Finish returns, and what a killed removal left is found and removed.
#include "FolderRemover.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using test_files::TemporaryFolder;
using test_files::WriteFile;

size_t EntriesIn(const fs::path& folder) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), {}));
}

void WriteTree(const fs::path& folder) {
    for (int i = 0; i < 50; ++i) {
        WriteFile(folder / ("sub" + std::to_string(i % 5)) / ("file" + std::to_string(i)),
                  std::string(1000, 'x'));
    }
}

TEST(FolderRemoverTest, AFolderHandedOverIsGoneAndItsNameFreeAtOnce) {
    const TemporaryFolder parent;
    const fs::path backup = parent.path() / "com.example.notes";
    WriteTree(backup);
    WriteFile(parent.path() / "com.example.notes.png", "icon");
    FolderRemover remover;
    remover.Remove(backup.string() + "/");
    EXPECT_FALSE(fs::exists(backup));
    // The name serves the next backup while the old files are still going.
    WriteTree(backup);
    remover.Finish();
    EXPECT_EQ(EntriesIn(parent.path()), 2u);
    EXPECT_EQ(EntriesIn(backup), 5u);
    EXPECT_TRUE(fs::exists(parent.path() / "com.example.notes.png"));
}

TEST(FolderRemoverTest, WhatIsNoFolderIsRemovedWithoutFollowingIt) {
    const TemporaryFolder parent;
    const TemporaryFolder elsewhere;
    WriteTree(elsewhere.path());
    fs::create_directory_symlink(elsewhere.path(), parent.path() / "link");
    WriteFile(parent.path() / "file", "x");
    FolderRemover remover;
    remover.Remove((parent.path() / "link").string());
    remover.Remove((parent.path() / "file").string());
    remover.Remove((parent.path() / "missing").string());
    remover.Finish();
    EXPECT_EQ(EntriesIn(parent.path()), 0u);
    EXPECT_EQ(EntriesIn(elsewhere.path()), 5u);
}

TEST(FolderRemoverTest, WhatAKilledRemovalLeftIsRemovedByTheNext) {
    const TemporaryFolder parent;
    WriteTree(parent.path() / ".removing-Ab12Cd");
    WriteTree(parent.path() / "com.example.notes");
    WriteFile(parent.path() / "removing-not-ours", "x");
    {
        FolderRemover remover;
        remover.RemoveLeftoversIn(parent.prefix());
    }  // the removals handed over are finished when the remover goes
    EXPECT_FALSE(fs::exists(parent.path() / ".removing-Ab12Cd"));
    EXPECT_EQ(EntriesIn(parent.path() / "com.example.notes"), 5u);
    EXPECT_TRUE(fs::exists(parent.path() / "removing-not-ours"));
}

}  // namespace
