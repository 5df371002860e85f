/*
 * Decides whether a fetched copy of a container holds only what an interrupted restore wrote.
 * JudgeContainer passes every fetched entry through IsPartOfBackup, which matches it against the
 * backup manifest. Folders the backup lacks go to HoldsNoFile, and a shorter file the journal
 * names as being written goes to IsLeadingPartOf. When the fetch was complete, it then checks that
 * every entry the journal counts as written is still present.
 */
#include "ContainerJudgement.h"

#include "PcFile.h"

#include "common/Trace.h"

#include <sys/stat.h>

#include <cstring>
#include <vector>

namespace {

// Size of each chunk read from both files during the byte comparison.
constexpr size_t kCompareChunkBytes = 64 * 1024;

// True when the file at `part` holds the same bytes as the start of the file at `whole`.
bool IsLeadingPartOf(const std::string& part, const std::string& whole) {
    const PcFd partFd = OpenPcFile(part);
    const PcFd wholeFd = OpenPcFile(whole);
    struct stat partInfo {};
    struct stat wholeInfo {};
    // Sizes from fstat reject a part longer than the whole before any byte is read.
    if (!partFd.IsOpen() || !wholeFd.IsOpen() || ::fstat(partFd.Get(), &partInfo) != 0 ||
        ::fstat(wholeFd.Get(), &wholeInfo) != 0 || partInfo.st_size > wholeInfo.st_size) {
        return false;
    }
    std::vector<char> partBytes(kCompareChunkBytes);
    std::vector<char> wholeBytes(kCompareChunkBytes);
    // Only the part's length is compared. A 100 KiB part is read as a 64 KiB chunk and then a 36
    // KiB chunk, and the whole's bytes past 100 KiB are never read. A short read on either file
    // counts as a mismatch.
    for (auto left = static_cast<size_t>(partInfo.st_size); left > 0;) {
        const size_t chunk = std::min(left, kCompareChunkBytes);
        if (ReadUpTo(partFd.Get(), partBytes.data(), chunk) != chunk ||
            ReadUpTo(wholeFd.Get(), wholeBytes.data(), chunk) != chunk ||
            std::memcmp(partBytes.data(), wholeBytes.data(), chunk) != 0) {
            return false;
        }
        left -= chunk;
    }
    return true;
}

// True when no file of `manifest` lies below the folder `path`.
bool HoldsNoFile(const BackupManifest& manifest, const std::string& path) {
    // The trailing slash keeps a sibling such as "a/bc" from matching the folder "a/b".
    const std::string prefix = path + "/";
    // Checks every entry after the folder's own index; subfolders below it do not count as files.
    for (size_t i = manifest.IndexOf(path) + 1; i < manifest.Entries().size(); ++i) {
        const ManifestEntry& entry = manifest.Entries()[i];
        if (entry.path.compare(0, prefix.size(), prefix) == 0 && !entry.folder) {
            return false;
        }
    }
    return true;
}

// Whether one entry of the fetched copy can be what the restore left.
bool IsPartOfBackup(const std::string& backupFolder, const BackupManifest& backup,
                    const RestoreJournal& journal, const std::string& fetchedFolder,
                    const BackupManifest& fetched, const ManifestEntry& entry) {
    const ManifestEntry* backedUp = backup.Find(entry.path);
    if (entry.folder) {
        // A folder the backup lacks passes only while no file lies anywhere under it.
        return backedUp != nullptr ? backedUp->folder : HoldsNoFile(fetched, entry.path);
    }
    // A non-folder that the backup lacks, or that the backup holds as a folder, cannot come from
    // the restore.
    if (backedUp == nullptr || backedUp->folder) {
        return false;
    }
    if (entry.SameContent(*backedUp)) {
        return true;
    }
    // A differing file passes only if the journal names it as being written, it is shorter than
    // the backup's copy, and its bytes are that copy's start.
    return entry.IsFile() && backedUp->IsFile() && journal.IsWriting(entry.path) &&
           entry.size < backedUp->size &&
           IsLeadingPartOf(fetchedFolder + entry.path, backupFolder + entry.path);
}

}  // namespace

ContainerVerdict JudgeContainer(const std::string& backupFolder,
                                const std::optional<BackupManifest>& backup,
                                const std::optional<RestoreJournal>& journal,
                                const std::string& fetchedFolder, const BackupManifest& fetched,
                                bool fetchComplete) {
    if (!backup) {
        // Without a manifest nothing can be matched, so only a container with no file counts as
        // the backup's; folders alone do not count.
        const bool empty = fetched.Summary().files == 0;
        DebugTrace("no manifest beside the mark; the container holds %s\n",
                   empty ? "no file" : "files");
        return empty ? ContainerVerdict::PartOfBackup : ContainerVerdict::ChangedSince;
    }
    // A missing journal is replaced by a default-constructed one.
    const RestoreJournal progress = journal.value_or(RestoreJournal{});
    for (const ManifestEntry& entry : fetched.Entries()) {
        if (!IsPartOfBackup(backupFolder, *backup, progress, fetchedFolder, fetched, entry)) {
            DebugTrace("'%s' on the device is not what the restore wrote\n", entry.path.c_str());
            return ContainerVerdict::ChangedSince;
        }
    }
    // Clamped so that a journal count beyond the manifest never indexes past its end. The first
    // `written` manifest entries are taken as those the restore wrote.
    const size_t written = std::min(progress.written, backup->Entries().size());
    // Skipped when the fetch stopped short, since an entry missing from an incomplete copy proves
    // nothing.
    for (size_t i = 0; fetchComplete && i < written; ++i) {
        if (fetched.Find(backup->Entries()[i].path) == nullptr) {
            DebugTrace("'%s' was restored and is gone from the device\n",
                       backup->Entries()[i].path.c_str());
            return ContainerVerdict::ChangedSince;
        }
    }
    return ContainerVerdict::PartOfBackup;
}
