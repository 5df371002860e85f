// The moves a person's choice of copy makes between the folders of a repair, on plain folders:
// each row is where an interruption (the program killed) left them, and what the next repair
// finds once it has finished the move. No copy is ever lost or mixed with the other.
#include "BackupMark.h"
#include "RepairFolders.h"

#include "device/KeptCopies.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using test_files::ReadFile;
using test_files::TemporaryFolder;
using test_files::WriteFile;

// Device folders in the cache are named by this id, and kept copies sit in a sibling folder named
// by it plus "-kept", as the set-aside row builds by hand.
const std::string kUdid = "00008101-000A1B2C3D4E5F01";
const std::string kApp = "com.example.notes";
const std::string kNote = "Documents/note.txt";

TEST(RepairFoldersTest, AChoiceOfThePhonesCopyIsFinishedFromWhereItStopped) {
    // Each stop goes one step further into the move than the one before it, so the rows cover
    // every point at which the move can be cut off.
    enum class Stop { BeforeTheChoice, AfterMarkingTheCopy, AfterSettingTheBackupAside, Done };
    const struct {
        const char* name;
        Stop stop;
    } rows[] = {
        {"no choice made", Stop::BeforeTheChoice},
        {"killed once the phone's copy was marked", Stop::AfterMarkingTheCopy},
        {"killed once the backup was set aside", Stop::AfterSettingTheBackupAside},
        {"the move was whole", Stop::Done},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TemporaryFolder cache;
        const std::string backup = cache.prefix() + kUdid + "/" + kApp + "/";
        WriteFile(backup + kNote, "the backup's note");
        // The backup starts out already carrying the only-copy mark, so every row begins with a
        // marked backup and no choice made.
        ASSERT_TRUE(SetOnlyCopyMark(backup, {"Notes", "1.0", "/p.ipa"}));
        // Fetched() names the folder that holds the phone's copy; the test writes into it only by
        // path.
        const RepairFolders folders(backup, kApp);
        WriteFile(folders.Fetched() + kNote, "the phone's note");
        switch (row.stop) {
            case Stop::BeforeTheChoice:
                break;
            case Stop::AfterMarkingTheCopy:
                ASSERT_TRUE(SetOnlyCopyMark(folders.Fetched(), {"Notes", "1.0", "/p.ipa"}));
                break;
            // This rebuilds by hand the state after the old backup was renamed into the "-kept"
            // folder under its "@backup-1" name, but before the phone's copy took its place.
            case Stop::AfterSettingTheBackupAside:
                ASSERT_TRUE(SetOnlyCopyMark(folders.Fetched(), {"Notes", "1.0", "/p.ipa"}));
                fs::create_directories(cache.prefix() + kUdid + "-kept");
                fs::rename(backup, cache.prefix() + kUdid + "-kept/" + kApp + "@backup-1");
                break;
            case Stop::Done:
                // Here the move is done whole by the code itself, so finishing it afterwards must
                // leave everything as it is.
                ASSERT_TRUE(folders.MakeFetchedTheBackup({"Notes", "1.0", "/p.ipa"}));
                break;
        }

        // Finishing must succeed from every stop, and the checks below then tell the two outcomes
        // apart.
        ASSERT_TRUE(folders.FinishChoiceOfFetched());
        const std::vector<KeptCopy> kept = FindKeptCopiesIn(cache.prefix(), kUdid);
        // In every row the backup folder ends up marked: it is either the untouched original or
        // the phone's copy moved in along with its mark.
        EXPECT_TRUE(HasOnlyCopyMark(backup));
        // Without a choice nothing moves: both notes stay where they were and no copy is kept
        // aside.
        if (row.stop == Stop::BeforeTheChoice) {
            EXPECT_EQ(ReadFile(backup + kNote), "the backup's note");
            EXPECT_EQ(ReadFile(folders.Fetched() + kNote), "the phone's note");
            EXPECT_TRUE(kept.empty());
            continue;
        }
        // In every other row the phone's note is now the backup, the fetched folder is gone, and
        // the old backup survives as the single kept copy, marked as not coming from the phone.
        EXPECT_EQ(ReadFile(backup + kNote), "the phone's note");
        EXPECT_FALSE(folders.HasFetched());
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_FALSE(kept[0].fromPhone);
        EXPECT_EQ(ReadFile(kept[0].folder + kNote), "the backup's note");
    }
}

TEST(RepairFoldersTest, TheFetchedCopySetAsideIsFoundAgainByWhatItHolds) {
    TemporaryFolder cache;
    const std::string backup = cache.prefix() + kUdid + "/" + kApp + "/";
    const RepairFolders folders(backup, kApp);
    WriteFile(folders.Fetched() + kNote, "the phone's note");
    // A manifest of what the fetched folder holds is saved into it; FetchedIsKeptAlready is then
    // asked with that same manifest before and after the copy is set aside.
    const BackupManifest fetched = BackupManifest::Build(folders.Fetched()).value();
    ASSERT_TRUE(fetched.Save(folders.Fetched()));
    EXPECT_FALSE(folders.FetchedIsKeptAlready(fetched));
    ASSERT_TRUE(folders.KeepFetchedAside());
    // Setting the copy aside removes the fetched folder, and the kept copy is then recognised by
    // the manifest.
    EXPECT_FALSE(folders.HasFetched());
    EXPECT_TRUE(folders.FetchedIsKeptAlready(fetched));

    const std::vector<KeptCopy> kept = FindKeptCopiesIn(cache.prefix(), kUdid);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept[0].fromPhone);
    EXPECT_EQ(kept[0].bundleId, kApp);
    // Passing the cache folder itself is refused; only the folder of a listed kept copy is
    // removed, after which none are found.
    EXPECT_FALSE(RemoveKeptCopy(cache.prefix(), kUdid, cache.prefix()));
    EXPECT_TRUE(RemoveKeptCopy(cache.prefix(), kUdid, kept[0].folder));
    EXPECT_TRUE(FindKeptCopiesIn(cache.prefix(), kUdid).empty());
}

}  // namespace
