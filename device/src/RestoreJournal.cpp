/*
 * Reads, writes and removes the restore journal of a backup folder, and keeps it current while a
 * restore runs. RestoreJournalWriter holds, under one mutex, which manifest entries are finished
 * and which files are being written. Each Started or Finished call rebuilds the whole journal from
 * that state and saves it, so the stored file matches the latest call that saved.
 */
#include "RestoreJournal.h"

#include "PcFile.h"
#include "PlistFile.h"

#include "device/PropertyText.h"

#include <plist/plist.h>

#include <algorithm>

namespace {

constexpr char kJournalName[] = "restore-journal.plist";
// A journal names a few paths being written.
constexpr size_t kMaxJournalBytes = 1024 * 1024;

}  // namespace

// Compares whole paths, so a path only matches when it is spelt exactly as the journal stored it.
bool RestoreJournal::IsWriting(const std::string& path) const {
    return std::find(writing.begin(), writing.end(), path) != writing.end();
}

std::optional<RestoreJournal> RestoreJournal::Load(const std::string& backupFolder) {
    plist_t root = ReadPlistDictFile(backupFolder + kJournalName, kMaxJournalBytes);
    if (root == nullptr) {
        return std::nullopt;
    }
    plist_t written = plist_dict_get_item(root, "Written");
    plist_t writing = plist_dict_get_item(root, "Writing");
    std::optional<RestoreJournal> journal;
    // A file whose "Written" is not an unsigned integer, or whose "Writing" is not an array, gives
    // no journal at all; non-string items inside "Writing" are skipped.
    if (written != nullptr && plist_get_node_type(written) == PLIST_UINT && writing != nullptr &&
        plist_get_node_type(writing) == PLIST_ARRAY) {
        journal = RestoreJournal{static_cast<size_t>(DictUint(root, "Written")), {}};
        for (uint32_t i = 0; i < plist_array_get_size(writing); ++i) {
            if (const auto path = StringValue(plist_array_get_item(writing, i))) {
                journal->writing.push_back(*path);
            }
        }
    }
    plist_free(root);
    return journal;
}

bool RestoreJournal::Save(const std::string& backupFolder) const {
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "Written", plist_new_uint(written));
    plist_t paths = plist_new_array();
    for (const std::string& path : writing) {
        plist_array_append_item(paths, plist_new_string(path.c_str()));
    }
    plist_dict_set_item(root, "Writing", paths);
    // Written as every file starts and ends, so not synced: after a power cut an older
    // journal (or none) may be back, which only ever makes the next repair ask rather than
    // finish on its own.
    const bool saved =
        WritePlistFileDurably(backupFolder + kJournalName, root, Durability::Unsynced);
    plist_free(root);
    return saved;
}

bool RestoreJournal::Clear(const std::string& backupFolder) {
    return RemovePcFileDurably(backupFolder + kJournalName);
}

RestoreJournalWriter::RestoreJournalWriter(std::string backupFolder, const BackupManifest& manifest)
    : backupFolder_(std::move(backupFolder)),
      manifest_(manifest),
      finished_(manifest.Entries().size(), false) {}

bool RestoreJournalWriter::Started(size_t index) {
    // The index joins `writing_` before the save, so the stored journal names the file before any
    // of it reaches the device.
    std::lock_guard lock(mutex_);
    writing_.insert(index);
    return SaveLocked();
}

bool RestoreJournalWriter::Finished(size_t index) {
    std::lock_guard lock(mutex_);
    writing_.erase(index);
    // `index` must be below the manifest's entry count, the size `finished_` was given.
    finished_[index] = true;
    // Moves `written_` past every leading finished entry: with finished_ = [true, false, true] it
    // stops at 1; once index 1 finishes it runs on to 3.
    while (written_ < finished_.size() && finished_[written_]) {
        ++written_;
    }
    return SaveLocked();
}

bool RestoreJournalWriter::SaveLocked() const {
    // `writing_` is a set, so the paths come out in manifest order.
    RestoreJournal journal{written_, {}};
    for (size_t index : writing_) {
        journal.writing.push_back(manifest_.Entries()[index].path);
    }
    return journal.Save(backupFolder_);
}
