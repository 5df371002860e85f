#include "BackupMark.h"

#include "PcFile.h"

#include "device/PropertyText.h"

#include "common/WriteAll.h"

#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr char kMarkName[] = "uninstall-started.mark";
// A mark is a few hundred bytes; anything far larger is not one of ours.
constexpr size_t kMaxMarkBytes = 64 * 1024;

std::string MarkPath(const std::string& backupFolder) {
    return backupFolder + kMarkName;
}

bool SyncPath(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

// The mark's text: an XML property list of the repair's details.
std::string MarkText(const MarkedRepair& repair) {
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "DisplayName", plist_new_string(repair.displayName.c_str()));
    plist_dict_set_item(dict, "Version", plist_new_string(repair.version.c_str()));
    plist_dict_set_item(dict, "PackagePath", plist_new_string(repair.packagePath.c_str()));
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(dict, &xml, &length);
    plist_free(dict);
    std::string text = xml != nullptr ? std::string(xml, length) : std::string();
    free(xml);
    return text;
}

}  // namespace

bool HasOnlyCopyMark(const std::string& backupFolder) {
    struct stat info {};
    return ::lstat(MarkPath(backupFolder).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool SetOnlyCopyMark(const std::string& backupFolder, const MarkedRepair& repair) {
    // The backed-up files must be on disk before the mark says they are the only copy.
    const int folder = ::open(backupFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return false;
    }
    const bool flushed = ::syncfs(folder) == 0;
    ::close(folder);
    const int fd = CreatePcFile(MarkPath(backupFolder));
    if (!flushed || fd < 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        return false;
    }
    const std::string text = MarkText(repair);
    const bool written = WriteAll(fd, text.data(), text.size()) && ::fsync(fd) == 0;
    return ::close(fd) == 0 && written && SyncPath(backupFolder, O_RDONLY | O_DIRECTORY);
}

std::optional<MarkedRepair> ReadOnlyCopyMark(const std::string& backupFolder) {
    const int fd = ::open(MarkPath(backupFolder).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::vector<char> text(kMaxMarkBytes);
    size_t length = 0;
    for (ssize_t got = 0; length < text.size(); length += static_cast<size_t>(got)) {
        got = ::read(fd, text.data() + length, text.size() - length);
        if (got <= 0) {
            break;
        }
    }
    ::close(fd);
    plist_t dict = nullptr;
    if (length > 0 && length < text.size()) {
        plist_from_xml(text.data(), static_cast<uint32_t>(length), &dict);
    }
    if (dict == nullptr || plist_get_node_type(dict) != PLIST_DICT) {
        plist_free(dict);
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
    ::unlink(MarkPath(backupFolder).c_str());
}
