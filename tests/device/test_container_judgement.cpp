// Telling a cut-short restore from data written since, on plain folders: each row is what the
// device's container holds plus the evidence beside the marked backup, and the verdict.
#include "BackupManifest.h"
#include "ContainerJudgement.h"
#include "RestoreJournal.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;
using test_files::ReadFile;
using test_files::TemporaryFolder;
using test_files::WriteFile;

// Paths are relative to a folder prefix that ends with a slash.
const std::string kDatabase = "Documents/notes.sqlite";
const std::string kPhoto = "Documents/private/photo.jpg";
const std::string kLog = "Library/Caches/app.log";
const std::string kPreferences = "Library/Preferences/prefs.plist";

// The backup: a database, a photo, a log and the preferences.
void WriteBackup(const std::string& folder) {
    // The sizes are 5010 bytes for the database, 3000 for the photo, 21 for the log and 10 for the
    // preferences.
    WriteFile(folder + kDatabase, std::string(5000, 'n') + "2000 notes");
    WriteFile(folder + kPhoto, std::string(3000, 'p'));
    WriteFile(folder + kLog, "line 1\nline 2\nline 3\n");
    WriteFile(folder + kPreferences, "user=alice");
}

// The journal a restore leaves while it writes `path`.
std::optional<RestoreJournal> Writing(const BackupManifest& manifest, const std::string& path) {
    // The entry's index in the manifest is recorded as the number already written, and the path as
    // the one being written.
    return RestoreJournal{manifest.IndexOf(path), {path}};
}

// Copies the backup's entries before `path` (all when empty) into the container, and the
// first `partBytes` bytes of the file at `path`.
void CopyRestoredPart(const std::string& backup, const BackupManifest& manifest,
                      const std::string& container, const std::string& path, size_t partBytes) {
    // Entries are walked in manifest order. An empty `path` never matches, so everything is
    // copied. copy_file needs the entry's parent folder, which an earlier folder entry must
    // already have made.
    for (const ManifestEntry& entry : manifest.Entries()) {
        if (entry.path == path) {
            WriteFile(container + path, ReadFile(backup + path).substr(0, partBytes));
            return;
        }
        if (entry.folder) {
            fs::create_directories(container + entry.path);
        } else {
            fs::copy_file(backup + entry.path, container + entry.path);
        }
    }
}

// The folders a fresh install gives the container.
void FreshInstall(const std::string& container) {
    fs::create_directories(container + "Documents");
    fs::create_directories(container + "Library/Preferences");
    fs::create_directories(container + "Library/Caches");
}

TEST(ContainerJudgementTest, EachStateOfTheContainerGetsItsVerdict) {
    TemporaryFolder scratch;
    const std::string backup = scratch.prefix() + "backup/";
    WriteBackup(backup);
    const BackupManifest manifest = BackupManifest::Build(backup).value();
    // all copies the whole backup, upTo stops inside one file, and then runs two steps in turn.
    const auto all = [&](const std::string& c) { CopyRestoredPart(backup, manifest, c, "", 0); };
    const auto upTo = [&](const std::string& path, size_t bytes) {
        // path and bytes are captured by value because the returned lambda outlives this call.
        // backup and manifest live for the whole test.
        return [&, path, bytes](const std::string& c) {
            CopyRestoredPart(backup, manifest, c, path, bytes);
        };
    };
    const auto then = [](std::function<void(const std::string&)> first,
                         std::function<void(const std::string&)> second) {
        return [first, second](const std::string& c) {
            first(c);
            second(c);
        };
    };
    // Each row gives the name, the container's build, the journal beside the backup, whether the
    // manifest is passed, whether the fetch completed, and the expected verdict.
    const struct {
        const char* name;
        std::function<void(const std::string&)> container;
        std::optional<RestoreJournal> journal;
        bool withManifest;
        bool fetchComplete;
        ContainerVerdict verdict;
    } rows[] = {
        {"fresh install, restore not begun", FreshInstall, std::nullopt, true, true,
         ContainerVerdict::PartOfBackup},
        {"cut short inside the photo", upTo(kPhoto, 1000), Writing(manifest, kPhoto), true, true,
         ContainerVerdict::PartOfBackup},
        {"cut short before the photo's first byte", upTo(kPhoto, 0), Writing(manifest, kPhoto),
         true, true, ContainerVerdict::PartOfBackup},
        {"cut short after the last file", all, Writing(manifest, kPreferences), true, true,
         ContainerVerdict::PartOfBackup},
        {"the file being written holds other bytes",
         then(upTo(kPhoto, 0), [](const std::string& c) { WriteFile(c + kPhoto, "xx"); }),
         Writing(manifest, kPhoto), true, true, ContainerVerdict::ChangedSince},
        {"a file shorter than the backup's is not the one being written",
         then(upTo(kPreferences, 0), [](const std::string& c) { WriteFile(c + kLog, "line 1\n"); }),
         Writing(manifest, kPreferences), true, true, ContainerVerdict::ChangedSince},
        {"a restored file was deleted",
         then(upTo(kPreferences, 0), [](const std::string& c) { fs::remove(c + kPhoto); }),
         Writing(manifest, kPreferences), true, true, ContainerVerdict::ChangedSince},
        {"a restored folder was deleted",
         then(upTo(kPreferences, 0),
              [](const std::string& c) { fs::remove_all(c + "Documents/private"); }),
         Writing(manifest, kPreferences), true, true, ContainerVerdict::ChangedSince},
        {"a file of its own beside the database (a write-ahead log)",
         then(all, [](const std::string& c) { WriteFile(c + kDatabase + "-wal", "new notes"); }),
         Writing(manifest, kPreferences), true, true, ContainerVerdict::ChangedSince},
        {"first launch: empty database and default preferences",
         then(FreshInstall,
              [](const std::string& c) {
                  // An empty database and a preferences value with nothing after "user=" count as
                  // changed, even with no journal.
                  WriteFile(c + kDatabase, "");
                  WriteFile(c + kPreferences, "user=");
              }),
         std::nullopt, true, true, ContainerVerdict::ChangedSince},
        {"a file became a folder",
         then(upTo(kPreferences, 0),
              [](const std::string& c) {
                  // The log's name now holds a folder with a file in it.
                  fs::remove(c + kLog);
                  WriteFile(c + kLog + "/part-1", "x");
              }),
         Writing(manifest, kPreferences), true, true, ContainerVerdict::ChangedSince},
        {"an empty folder became a file",
         then(FreshInstall,
              [](const std::string& c) {
                  // The Documents folder is replaced by an empty file of the same name.
                  fs::remove_all(c + "Documents");
                  WriteFile(c + "Documents", "");
              }),
         std::nullopt, true, true, ContainerVerdict::ChangedSince},
        {"an empty folder the backup lacks",
         then(all,
              [](const std::string& c) {
                  // An extra folder with nothing in it is still judged part of the backup. The
                  // next row adds a file to it and becomes ChangedSince.
                  fs::create_directories(c + "Library/SplashBoard/Snapshots");
              }),
         Writing(manifest, kPreferences), true, true, ContainerVerdict::PartOfBackup},
        {"a folder the backup lacks, holding a file",
         then(all,
              [](const std::string& c) { WriteFile(c + "Library/SplashBoard/shot.png", "png"); }),
         Writing(manifest, kPreferences), true, true, ContainerVerdict::ChangedSince},
        {"no manifest, no file in the container", FreshInstall, std::nullopt, false, true,
         ContainerVerdict::PartOfBackup},
        {"no manifest, files in the container", all, std::nullopt, false, true,
         ContainerVerdict::ChangedSince},
        {"a fetch cut short lacks restored files",
         then(upTo(kPreferences, 0), [](const std::string& c) { fs::remove(c + kPhoto); }),
         Writing(manifest, kPreferences), true, false, ContainerVerdict::PartOfBackup},
    };
    // Each row gets a fresh container. The fetched manifest is built from it, and the backup's
    // manifest is withheld when withManifest is false.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TemporaryFolder phone;
        row.container(phone.prefix());
        const BackupManifest fetched = BackupManifest::Build(phone.prefix()).value();
        EXPECT_EQ(JudgeContainer(backup, row.withManifest ? std::optional(manifest) : std::nullopt,
                                 row.journal, phone.prefix(), fetched, row.fetchComplete),
                  row.verdict);
    }
}

TEST(ContainerJudgementTest, ManifestAndJournalSurviveTheirFiles) {
    TemporaryFolder scratch;
    const std::string backup = scratch.prefix();
    WriteBackup(backup);
    // A name with non-ASCII text and a newline must survive both Save and Load.
    WriteFile(backup + "Documents/名字 with\nnewline", "x");
    const BackupManifest built = BackupManifest::Build(backup).value();
    ASSERT_TRUE(built.Save(backup));
    const std::optional<BackupManifest> loaded = BackupManifest::Load(backup);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(*loaded, built);
    // Ten entries: five folders (Documents, Documents/private, Library, Library/Caches,
    // Library/Preferences) and five files. The files total 5010 + 3000 + 21 + 10 + 1 = 8042 bytes.
    EXPECT_EQ(loaded->Entries().size(), 10u);
    EXPECT_EQ(loaded->Entries().front().path, "Documents");
    const CopySummary summary = loaded->Summary();
    EXPECT_EQ(summary.files, 5u);
    EXPECT_EQ(summary.bytes, 5010u + 3000 + 21 + 10 + 1);
    EXPECT_GT(summary.newestChange, 0);
    // 64 characters is a SHA-256 digest written as hexadecimal.
    EXPECT_EQ(built.Find(kPhoto)->sha256.size(), 64u);

    // A journal with 3 entries written and two paths being written must load back unchanged. After
    // Clear, Load finds no journal.
    ASSERT_TRUE((RestoreJournal{3, {kPhoto, kLog}}.Save(backup)));
    const auto journal = RestoreJournal::Load(backup);
    ASSERT_TRUE(journal.has_value());
    EXPECT_EQ(journal->written, 3u);
    EXPECT_EQ(journal->writing, (std::vector<std::string>{kPhoto, kLog}));
    EXPECT_TRUE(RestoreJournal::Clear(backup));
    EXPECT_FALSE(RestoreJournal::Load(backup).has_value());
    // Only the stored files are left: no temporary names.
    for (const auto& entry : fs::directory_iterator(backup)) {
        EXPECT_EQ(entry.path().filename().string().find(".writing"), std::string::npos);
    }
}

}  // namespace
