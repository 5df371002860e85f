#include "ContainerBackup.h"

#include "PcFile.h"

#include "device/SafePath.h"

#include "common/Trace.h"
#include "common/WriteAll.h"

#include <unistd.h>

#include <cstring>
#include <deque>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kReadChunkBytes = 1024;

// The AFC information pairs of an entry, or an empty list when it cannot be read.
std::vector<std::pair<std::string, std::string>> ReadFileInfo(afc_client_t afc,
                                                              const std::string& path,
                                                              afc_error_t& error) {
    char** info = nullptr;
    std::vector<std::pair<std::string, std::string>> pairs;
    error = afc_get_file_info(afc, path.c_str(), &info);
    if (error == AFC_E_SUCCESS && info != nullptr) {
        for (size_t i = 0; info[i] != nullptr && info[i + 1] != nullptr; i += 2) {
            pairs.emplace_back(info[i], info[i + 1]);
        }
    }
    if (info != nullptr) {
        afc_dictionary_free(info);
    }
    return pairs;
}

DeviceFileNode::Kind KindOf(const std::vector<std::pair<std::string, std::string>>& info) {
    for (const auto& [key, value] : info) {
        if (key == "st_ifmt") {
            return value == "S_IFDIR" ? DeviceFileNode::Kind::Directory
                                      : DeviceFileNode::Kind::File;
        }
    }
    return DeviceFileNode::Kind::Undetermined;
}

// Copies one device file to pcPath; false unless every byte arrived.
bool CopyFileToPc(afc_client_t afc, const std::string& devicePath, const std::string& pcPath,
                  const std::atomic<bool>& stopRequested) {
    uint64_t handle = 0;
    if (afc_file_open(afc, devicePath.c_str(), AFC_FOPEN_RDONLY, &handle) != AFC_E_SUCCESS ||
        handle == 0) {
        DebugTrace("error");
        DebugTrace("could not open '%s' on the device\n", devicePath.c_str());
        return false;
    }
    bool copied = false;
    const int fd = CreatePcFile(pcPath);
    if (fd < 0) {
        DebugTrace("could not create '%s': %s\n", pcPath.c_str(), strerror(errno));
    } else {
        char buffer[kReadChunkBytes];
        for (;;) {
            if (stopRequested.load()) {
                break;
            }
            uint32_t read = 0;
            if (afc_file_read(afc, handle, buffer, sizeof buffer, &read) != AFC_E_SUCCESS) {
                DebugTrace("could not read '%s' from the device\n", devicePath.c_str());
                break;
            }
            if (read == 0) {
                copied = true;
                break;
            }
            if (!WriteAll(fd, buffer, read)) {
                DebugTrace("could not write '%s': %s\n", pcPath.c_str(), strerror(errno));
                break;
            }
        }
        copied = ::close(fd) == 0 && copied;
    }
    if (afc_file_close(afc, handle) != AFC_E_SUCCESS) {
        DebugTrace("error");
        copied = false;
    }
    return copied;
}

// A folder's name as a path component ending with '/'.
std::string FolderComponent(const std::string& name) {
    std::string component;
    component.reserve(name.size() + 1);
    component.append(name);
    component.push_back('/');
    return component;
}

}  // namespace

bool WalkContainerTree(afc_client_t afc, DeviceFileNode& root,
                       const std::atomic<bool>& stopRequested) {
    if (!root.IsDirectory() || root.listed) {
        return true;
    }
    std::deque<std::pair<std::string, DeviceFileNode*>> queue;
    queue.emplace_back(root.DevicePath() + "/", &root);
    root.listed = true;
    bool result = true;
    while (!queue.empty() && !stopRequested.load()) {
        auto [folderPath, node] = std::move(queue.front());
        queue.pop_front();
        char** names = nullptr;
        if (afc_read_directory(afc, folderPath.c_str(), &names) != AFC_E_SUCCESS ||
            names == nullptr) {
            DebugTrace("could not list '%s' on the device\n", folderPath.c_str());
            return false;
        }
        node->listed = true;
        for (size_t i = 0; names[i] != nullptr && !stopRequested.load(); ++i) {
            const std::string name = names[i];
            DebugTrace("-----------/%s\n", name.c_str());
            if (name == "." || name == "..") {
                continue;
            }
            if (!IsSafeEntryName(name)) {
                DebugTrace("skipping unusable entry name '%s' in '%s'\n", name.c_str(),
                           folderPath.c_str());
                continue;
            }
            auto child = std::make_unique<DeviceFileNode>();
            child->name = name;
            child->dirPath = folderPath;
            child->parent = node;
            const std::string devicePath = child->DevicePath();
            DebugTrace("%s\r\n", devicePath.c_str());
            afc_error_t error = AFC_E_SUCCESS;
            const auto info = ReadFileInfo(afc, devicePath, error);
            if (info.empty()) {
                DebugTrace("ERROR getting AFC file info for '%s' on device!\n", devicePath.c_str());
                result = false;
                break;
            }
            child->kind = KindOf(info);
            if (child->IsDirectory()) {
                child->listed = true;
                queue.emplace_back(devicePath + "/", child.get());
            }
            node->children.push_back(std::move(child));
        }
        afc_dictionary_free(names);
    }
    return result && !stopRequested.load();
}

bool CopyTreeToPc(afc_client_t afc, const DeviceFileNode& root, const std::string& backupFolder,
                  const std::atomic<bool>& stopRequested) {
    std::string rootPath;
    if (!JoinPcPath(backupFolder, FolderComponent(root.name), rootPath)) {
        DebugTrace("backup path too long for '%s'\n", root.name.c_str());
        return false;
    }
    bool complete = CreatePcFolder(rootPath);
    if (!complete) {
        DebugTrace("could not create '%s'\n", rootPath.c_str());
        return false;
    }
    std::deque<std::pair<const DeviceFileNode*, std::string>> queue;
    queue.emplace_back(&root, rootPath);
    while (!queue.empty() && !stopRequested.load()) {
        const auto [node, pcFolder] = std::move(queue.front());
        queue.pop_front();
        for (const auto& child : node->children) {
            if (stopRequested.load()) {
                break;
            }
            std::string pcPath;
            const std::string component =
                child->IsDirectory() ? FolderComponent(child->name) : child->name;
            if (!JoinPcPath(pcFolder, component, pcPath)) {
                DebugTrace("skipping '%s': its PC path is too long\n", child->DevicePath().c_str());
                complete = false;
                continue;
            }
            if (!child->IsDirectory()) {
                complete =
                    CopyFileToPc(afc, child->DevicePath(), pcPath, stopRequested) && complete;
            } else if (CreatePcFolder(pcPath)) {
                queue.emplace_back(child.get(), pcPath);
            } else {
                DebugTrace("could not create '%s'\n", pcPath.c_str());
                complete = false;
            }
        }
    }
    return complete && !stopRequested.load();
}

bool BackupContainerRoot(afc_client_t afc, const std::string& rootName,
                         const std::string& backupFolder, const std::atomic<bool>& stopRequested) {
    DeviceFileNode root;
    root.name = rootName;
    root.dirPath.push_back('/');  // the container root
    root.kind = DeviceFileNode::Kind::Directory;
    afc_error_t error = AFC_E_SUCCESS;
    ReadFileInfo(afc, root.DevicePath(), error);
    if (error == AFC_E_OBJECT_NOT_FOUND) {
        DebugTrace("'%s' does not exist in the container\n", root.DevicePath().c_str());
        return CopyTreeToPc(afc, root, backupFolder, stopRequested);
    }
    if (error != AFC_E_SUCCESS) {
        DebugTrace("ERROR getting AFC file info for '%s' on device!\n", root.DevicePath().c_str());
        return false;
    }
    const bool walked = WalkContainerTree(afc, root, stopRequested);
    return walked && CopyTreeToPc(afc, root, backupFolder, stopRequested);
}
