/*
 * Merges a fresh backup into a marked one. MergeFolder walks the fresh tree depth first and
 * creates each of its folders in the marked backup. For each regular file, IsLeadingPartOf decides
 * whether the marked backup already covers it; if not, ReplaceMarkedFile hard-links the marked
 * version into `earlier` and renames the fresh file over it. Symbolic links and special files of
 * the fresh backup are not merged, and the first failure ends the merge.
 */
#include "BackupMerge.h"

#include "PcFile.h"

#include "common/Trace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kCompareChunkBytes = 64 * 1024;

// Reads up to `length` bytes; fewer only at the end of the file or on an error.
size_t ReadUpTo(int fd, char* bytes, size_t length) {
    size_t total = 0;
    while (total < length) {
        const ssize_t got = ::read(fd, bytes + total, length - total);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        total += static_cast<size_t>(got);
    }
    return total;
}

// True when the file at `part` holds the same bytes as the start of the file at `whole`.
bool IsLeadingPartOf(const std::string& part, const std::string& whole) {
    struct stat partInfo {};
    struct stat wholeInfo {};
    if (::lstat(part.c_str(), &partInfo) != 0 || ::lstat(whole.c_str(), &wholeInfo) != 0 ||
        !S_ISREG(partInfo.st_mode) || !S_ISREG(wholeInfo.st_mode) ||
        partInfo.st_size > wholeInfo.st_size) {
        return false;
    }
    const int partFd = ::open(part.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    const int wholeFd = ::open(whole.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    // If either file failed to open, `same` starts false, the loop is skipped and the file is
    // treated as different.
    bool same = partFd >= 0 && wholeFd >= 0;
    std::vector<char> partBytes(kCompareChunkBytes);
    std::vector<char> wholeBytes(kCompareChunkBytes);
    auto left = static_cast<size_t>(partInfo.st_size);
    while (same && left > 0) {
        const size_t chunk = left < kCompareChunkBytes ? left : kCompareChunkBytes;
        same = ReadUpTo(partFd, partBytes.data(), chunk) == chunk &&
               ReadUpTo(wholeFd, wholeBytes.data(), chunk) == chunk &&
               memcmp(partBytes.data(), wholeBytes.data(), chunk) == 0;
        left -= chunk;
    }
    if (partFd >= 0) {
        ::close(partFd);
    }
    if (wholeFd >= 0) {
        ::close(wholeFd);
    }
    return same;
}

// Creates the folders of `relative` (ending with '/') below `root`, one level at a time.
bool CreateFolders(const std::string& root, const std::string& relative) {
    for (size_t slash = relative.find('/'); slash != std::string::npos;
         slash = relative.find('/', slash + 1)) {
        if (!CreatePcFolder(root + relative.substr(0, slash))) {
            return false;
        }
    }
    return true;
}

// Keeps the marked file at `relative` in `earlier`, then moves the fresh file over it.
bool ReplaceMarkedFile(const std::string& fresh, const std::string& marked,
                       const std::string& earlier, const std::string& relative) {
    const std::string target = marked + relative;
    struct stat info {};
    if (::lstat(target.c_str(), &info) == 0) {
        const size_t slash = relative.find_last_of('/');
        const std::string folders = slash == std::string::npos ? "" : relative.substr(0, slash + 1);
        // `earlier` itself is created first (without its trailing '/'), then the folders leading
        // to the file.
        if (!CreatePcFolder(earlier.substr(0, earlier.size() - 1)) ||
            !CreateFolders(earlier, folders) ||
            ::link(target.c_str(), (earlier + relative).c_str()) != 0) {
            DebugTrace("could not keep '%s': %s\n", target.c_str(), strerror(errno));
            return false;
        }
    }
    // rename replaces the marked file in one step and takes the fresh file out of `fresh`. When
    // the marked backup had no such file, the fresh one simply moves in.
    if (::rename((fresh + relative).c_str(), target.c_str()) != 0) {
        DebugTrace("could not move '%s' into the backup: %s\n", relative.c_str(), strerror(errno));
        return false;
    }
    return true;
}

// Merges the folder `relative` (empty or ending with '/') of the fresh backup.
bool MergeFolder(const std::string& fresh, const std::string& marked, const std::string& earlier,
                 const std::string& relative) {
    DIR* dir = ::opendir((fresh + relative).c_str());
    if (dir == nullptr) {
        DebugTrace("could not list '%s': %s\n", (fresh + relative).c_str(), strerror(errno));
        return false;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(dir);
    for (const std::string& name : names) {
        const std::string path = relative + name;
        struct stat info {};
        // lstat does not follow symbolic links, so a link is seen as a link and falls through both
        // branches untouched.
        if (::lstat((fresh + path).c_str(), &info) != 0) {
            return false;
        }
        if (S_ISDIR(info.st_mode)) {
            // The folder is made in the marked backup before recursing, so every file renamed into
            // it has a parent.
            if (!CreatePcFolder(marked + path) ||
                !MergeFolder(fresh, marked, earlier, path + "/")) {
                return false;
            }
        } else if (S_ISREG(info.st_mode) && !IsLeadingPartOf(fresh + path, marked + path) &&
                   !ReplaceMarkedFile(fresh, marked, earlier, path)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool MergeIntoMarkedBackup(const std::string& fresh, const std::string& marked,
                           const std::string& earlier) {
    return MergeFolder(fresh, marked, earlier, "");
}
