#include "BackupMark.h"

#include "PcFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kMarkName[] = "uninstall-started.mark";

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

}  // namespace

bool HasOnlyCopyMark(const std::string& backupFolder) {
    struct stat info {};
    return ::lstat(MarkPath(backupFolder).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool SetOnlyCopyMark(const std::string& backupFolder) {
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
    static constexpr char kText[] = "uninstall started; this backup is the only copy\n";
    const bool written = WriteAll(fd, kText, sizeof kText - 1) && ::fsync(fd) == 0;
    return ::close(fd) == 0 && written && SyncPath(backupFolder, O_RDONLY | O_DIRECTORY);
}

void ClearOnlyCopyMark(const std::string& backupFolder) {
    ::unlink(MarkPath(backupFolder).c_str());
}
