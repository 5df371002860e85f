/*
 * Places one app's backup, fetched copy and kept copies beside each other on the PC, and moves
 * them by durable renames. The fetched copy sits next to the backup folder, and kept copies go to
 * uniquely stamped folders. MakeFetchedTheBackup marks the fetched copy first, so
 * FinishChoiceOfFetched can redo the rest of an interrupted move from the mark alone.
 */
#include "RepairFolders.h"

#include "PcFile.h"

#include "device/KeptCopies.h"

#include "common/CacheFolder.h"
#include "common/Trace.h"

#include <ctime>

namespace {

std::string UtcStamp() {
    char stamp[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    // The compact UTC stamp has no separators, for example "T" between date and time and a closing
    // "Z", which suits a folder name.
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    return stamp;
}

}  // namespace

RepairFolders::RepairFolders(const std::string& backupFolder, const std::string& bundleId)
    : backup_(backupFolder),
      bundleId_(bundleId),
      fetched_(PcParentFolder(backupFolder) + bundleId + "@phone/"),
      kept_(KeptCopiesFolderFor(PcParentFolder(backupFolder))) {}

bool RepairFolders::HasFetched() const {
    return IsPcFolder(fetched_);
}

std::string RepairFolders::NewKeptFolder(const char* tag) const {
    const std::string base = kept_ + bundleId_ + tag + UtcStamp();
    std::string folder = base;
    // Two kept folders made in the same second get "-2", then "-3" and so on, until a name is
    // free.
    for (int n = 2; IsPcFolder(folder); ++n) {
        folder = base + "-" + std::to_string(n);
    }
    return folder + "/";
}

bool RepairFolders::KeepFetchedAside() const {
    // The kept folder is created first because the rename needs it to exist.
    if (!CreatePcFolder(kept_)) {
        return false;
    }
    const std::string kept = NewKeptFolder("@phone-");
    const bool moved = RenamePcDurably(fetched_, kept);
    DebugTrace("the device's copy of '%s' %s kept in '%s'\n", bundleId_.c_str(),
               moved ? "is" : "could not be", kept.c_str());
    return moved;
}

bool RepairFolders::FetchedIsKeptAlready(const BackupManifest& fetched) const {
    const std::string deviceFolder = PcParentFolder(backup_);
    const std::string cacheFolder = PcParentFolder(deviceFolder);
    // For "/c/ABC/app/" the device folder is "/c/ABC/" and the cache folder is "/c/", so the UDID
    // is the 3 characters "ABC" between them, without the trailing '/'.
    const std::string udid =
        deviceFolder.substr(cacheFolder.size(), deviceFolder.size() - cacheFolder.size() - 1);
    for (const KeptCopy& copy : FindKeptCopiesIn(cacheFolder, udid)) {
        if (copy.bundleId == bundleId_ && copy.fromPhone) {
            if (const auto kept = BackupManifest::Load(copy.folder); kept && *kept == fetched) {
                return true;
            }
        }
    }
    return false;
}

bool RepairFolders::MakeFetchedTheBackup(const MarkedRepair& repair) const {
    // The mark on the fetched copy records the choice: from here on the move is finished
    // even after an interruption.
    return SetOnlyCopyMark(fetched_, repair) && FinishChoiceOfFetched();
}

bool RepairFolders::FinishChoiceOfFetched() const {
    // With no fetched folder, or one without a mark, there is no pending choice to finish.
    if (!IsPcFolder(fetched_) || !HasOnlyCopyMark(fetched_)) {
        return true;
    }
    // The backup is moved out before the rename because a rename onto a folder that is not empty
    // fails. If a run is cut short after this move, the next call finds no marked backup here and
    // goes on to the final rename.
    if (HasOnlyCopyMark(backup_)) {
        const std::string kept = NewKeptFolder("@backup-");
        if (!CreatePcFolder(kept_) || !RenamePcDurably(backup_, kept)) {
            return false;
        }
        // The mark is cleared because the set-aside backup is no longer the copy that awaits
        // restoring.
        ClearOnlyCopyMark(kept);
        DebugTrace("the backup of '%s' is kept in '%s'\n", bundleId_.c_str(), kept.c_str());
    } else {
        // No only copy: what an unmarked folder holds is on the device.
        RemoveFolderTree(backup_);
    }
    return RenamePcDurably(fetched_, backup_);
}
