#include "ContainerRestore.h"

#include "ParallelTransfer.h"

#include "device/SafePath.h"

#include "common/Trace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

namespace {

// Uploads one PC file (opened without following links) to devicePath through `buffer`.
bool RestoreFile(afc_client_t afc, const std::string& pcPath, const std::string& devicePath,
                 std::vector<char>& buffer, StepBytes& bytes,
                 const std::atomic<bool>& stopRequested) {
    const int fd = ::open(pcPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        DebugTrace("could not open '%s': %s\n", pcPath.c_str(), strerror(errno));
        return false;
    }
    uint64_t handle = 0;
    if (afc_file_open(afc, devicePath.c_str(), AFC_FOPEN_WRONLY, &handle) != AFC_E_SUCCESS ||
        handle == 0) {
        DebugTrace("could not create '%s' on the device\n", devicePath.c_str());
        ::close(fd);
        return false;
    }
    bool restored = false;
    while (!stopRequested.load()) {
        const ssize_t read = ::read(fd, buffer.data(), buffer.size());
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read <= 0) {
            restored = read == 0;
            if (!restored) {
                DebugTrace("could not read '%s': %s\n", pcPath.c_str(), strerror(errno));
            }
            break;
        }
        uint32_t written = 0;
        if (afc_file_write(afc, handle, buffer.data(), static_cast<uint32_t>(read), &written) !=
                AFC_E_SUCCESS ||
            written != static_cast<uint32_t>(read)) {
            DebugTrace("could not write '%s' on the device\n", devicePath.c_str());
            break;
        }
        bytes.Add(written);
    }
    ::close(fd);
    if (afc_file_close(afc, handle) != AFC_E_SUCCESS) {
        DebugTrace("could not close '%s' on the device\n", devicePath.c_str());
        restored = false;
    }
    return restored;
}

// A file to upload: its PC path, its device path and its size.
struct FileUpload {
    std::string pcPath;
    std::string devicePath;
    uint64_t size = 0;
};

std::string LastComponent(const std::string& folder) {
    const size_t end = folder.find_last_not_of('/');
    if (end == std::string::npos) {
        return {};
    }
    const size_t slash = folder.find_last_of('/', end);
    return folder.substr(slash == std::string::npos ? 0 : slash + 1,
                         end - (slash == std::string::npos ? 0 : slash + 1) + 1);
}

// Opens a PC folder without following a symbolic link at its last component.
DIR* OpenPcFolder(const std::string& folder) {
    const std::string path =
        folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
    }
    return dir;
}

// Creates the subfolders of one PC folder in deviceFolder and queues them; lists its files
// for upload.
bool PrepareFolderEntries(afc_client_t afc, DIR* dir, const std::string& localFolder,
                          const std::string& deviceFolder,
                          std::deque<std::pair<std::string, std::string>>& queue,
                          std::vector<FileUpload>& files, const std::atomic<bool>& stopRequested) {
    while (const dirent* entry = ::readdir(dir)) {
        if (stopRequested.load()) {
            return false;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        std::string localPath;
        if (!IsSafeEntryName(name) || !JoinPcPath(localFolder, name, localPath)) {
            DebugTrace("skipping '%s' in '%s': no usable path\n", name.c_str(),
                       localFolder.c_str());
            return false;
        }
        struct stat info {};
        if (::fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            DebugTrace("could not read '%s': %s\n", localPath.c_str(), strerror(errno));
            return false;
        }
        const std::string devicePath = deviceFolder + name;
        if (S_ISDIR(info.st_mode)) {
            if (afc_make_directory(afc, devicePath.c_str()) != AFC_E_SUCCESS) {
                DebugTrace("could not create '%s' on the device\n", devicePath.c_str());
                return false;
            }
            queue.emplace_back(localPath + "/", devicePath + "/");
        } else if (S_ISREG(info.st_mode)) {
            files.push_back({localPath, devicePath, static_cast<uint64_t>(info.st_size)});
        } else {
            DebugTrace("skipping '%s': not a file or folder\n", localPath.c_str());
        }
    }
    return true;
}

// Creates the device folders of one PC folder's tree (the root being deviceParent +
// <last component of pcFolder> + "/") and lists its files for upload.
bool PrepareRestore(afc_client_t afc, const std::string& pcFolder, const std::string& deviceParent,
                    std::vector<FileUpload>& files, const std::atomic<bool>& stopRequested) {
    const std::string rootName = LastComponent(pcFolder);
    if (!IsSafeEntryName(rootName)) {
        return false;
    }
    const std::string target = deviceParent + rootName + "/";
    if (afc_make_directory(afc, target.c_str()) != AFC_E_SUCCESS) {
        DebugTrace("could not create '%s' on the device\n", target.c_str());
        return false;
    }
    std::deque<std::pair<std::string, std::string>> queue;
    queue.emplace_back(pcFolder.back() == '/' ? pcFolder : pcFolder + "/", target);
    while (!queue.empty() && !stopRequested.load()) {
        const auto [localFolder, deviceFolder] = std::move(queue.front());
        queue.pop_front();
        DIR* dir = OpenPcFolder(localFolder);
        if (dir == nullptr) {
            // Nothing backed up for a root (the device had none) leaves only its empty folder.
            const bool missingRoot = errno == ENOENT && deviceFolder == target;
            DebugTrace("could not list '%s': %s\n", localFolder.c_str(), strerror(errno));
            if (missingRoot) {
                continue;
            }
            return false;
        }
        const bool prepared =
            PrepareFolderEntries(afc, dir, localFolder, deviceFolder, queue, files, stopRequested);
        ::closedir(dir);
        if (!prepared) {
            return false;
        }
    }
    return !stopRequested.load();
}

}  // namespace

bool RestoreFoldersToDevice(const std::vector<afc_client_t>& channels,
                            const std::vector<std::string>& pcFolders,
                            const std::string& deviceParent, StepBytes& bytes,
                            const std::atomic<bool>& stopRequested) {
    if (channels.empty()) {
        return false;
    }
    // Every device folder exists before any file goes up, so that files can go up over all
    // the connections at once, in any order.
    std::vector<FileUpload> files;
    for (const std::string& pcFolder : pcFolders) {
        if (pcFolder.empty() ||
            !PrepareRestore(channels.front(), pcFolder, deviceParent, files, stopRequested)) {
            return false;
        }
    }
    uint64_t total = 0;
    for (const FileUpload& file : files) {
        total += file.size;
    }
    bytes.total.store(total);
    return RunOnChannels(
        channels, files.size(),
        [&](afc_client_t afc, size_t index, std::vector<char>& buffer) {
            return RestoreFile(afc, files[index].pcPath, files[index].devicePath, buffer, bytes,
                               stopRequested);
        },
        stopRequested);
}
