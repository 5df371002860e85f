#include "BackupMark.h"

#include "BackupManifest.h"
#include "PcFile.h"
#include "PlistFile.h"
#include "RestoreJournal.h"

#include "device/PropertyText.h"

#include <plist/plist.h>
#include <unistd.h>

namespace {

constexpr char kMarkName[] = "uninstall-started.mark";
// A mark is a few hundred bytes; anything far larger is not one of ours.
constexpr size_t kMaxMarkBytes = 64 * 1024;

std::string MarkPath(const std::string& backupFolder) {
    return backupFolder + kMarkName;
}

}  // namespace

bool HasOnlyCopyMark(const std::string& backupFolder) {
    return IsPcFile(MarkPath(backupFolder));
}

bool SetOnlyCopyMark(const std::string& backupFolder, const MarkedRepair& repair) {
    // The backed-up files must be on disk before the mark says they are the only copy.
    const PcFd folder = OpenPcFolder(backupFolder);
    if (!folder.IsOpen() || ::syncfs(folder.Get()) != 0) {
        return false;
    }
    // The manifest goes first: a mark is never without the evidence of what it covers. A
    // journal of an earlier restore no longer tells what the device holds once the app goes.
    const std::optional<BackupManifest> manifest = BackupManifest::Build(backupFolder);
    if (!manifest || !manifest->Save(backupFolder) || !RestoreJournal::Clear(backupFolder)) {
        return false;
    }
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "DisplayName", plist_new_string(repair.displayName.c_str()));
    plist_dict_set_item(dict, "Version", plist_new_string(repair.version.c_str()));
    plist_dict_set_item(dict, "PackagePath", plist_new_string(repair.packagePath.c_str()));
    const bool marked = WritePlistFileDurably(MarkPath(backupFolder), dict);
    plist_free(dict);
    return marked;
}

std::optional<MarkedRepair> ReadOnlyCopyMark(const std::string& backupFolder) {
    plist_t dict = ReadPlistDictFile(MarkPath(backupFolder), kMaxMarkBytes);
    if (dict == nullptr) {
        return std::nullopt;
    }
    MarkedRepair repair;
    repair.displayName = DictString(dict, "DisplayName").value_or("");
    repair.version = DictString(dict, "Version").value_or("");
    repair.packagePath = DictString(dict, "PackagePath").value_or("");
    plist_free(dict);
    return repair;
}

void ClearOnlyCopyMark(const std::string& backupFolder) {
    RemovePcFileDurably(MarkPath(backupFolder));
}
