/*
 * Copies named top-level folders of an app container from the device to the PC.
 * BackupContainerRoots checks each root and walks it with WalkContainerTree into a DeviceFileNode
 * tree: folders are listed over the first connection and entry information is asked for over all
 * of them. It then sums TreeFileBytes into the progress total, and CopyTreeToPc creates PC folders
 * and links breadth-first before copying the files in parallel with CopyFileToPc. The stop flag is
 * checked between folders and before each read, and any failure ends the whole backup with false.
 */
#include "ContainerBackup.h"

#include "AfcFileInfo.h"
#include "ParallelTransfer.h"
#include "PcFile.h"

#include "device/SafePath.h"

#include "common/Trace.h"
#include "common/WriteAll.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <utility>
#include <vector>

namespace {

// Copies one device file to pcPath through `buffer`; false unless every byte arrived.
bool CopyFileToPc(afc_client_t afc, const std::string& devicePath, uint64_t modifiedNs,
                  const std::string& pcPath, std::vector<char>& buffer, StepBytes& bytes,
                  const std::atomic<bool>& stopRequested) {
    uint64_t handle = 0;
    // A zero handle counts as a failed open even when the call reports success.
    if (afc_file_open(afc, devicePath.c_str(), AFC_FOPEN_RDONLY, &handle) != AFC_E_SUCCESS ||
        handle == 0) {
        DebugTrace("error");
        DebugTrace("could not open '%s' on the device\n", devicePath.c_str());
        return false;
    }
    // Set true only when a read returns 0 bytes (end of file); a stop, a read error or a write
    // error leaves it false.
    bool copied = false;
    PcFd fd = CreatePcFile(pcPath);
    if (!fd.IsOpen()) {
        DebugTrace("could not create '%s': %s\n", pcPath.c_str(), strerror(errno));
    } else {
        for (;;) {
            if (stopRequested.load()) {
                break;
            }
            uint32_t read = 0;
            if (afc_file_read(afc, handle, buffer.data(), static_cast<uint32_t>(buffer.size()),
                              &read) != AFC_E_SUCCESS) {
                DebugTrace("could not read '%s' from the device\n", devicePath.c_str());
                break;
            }
            if (read == 0) {
                copied = true;
                break;
            }
            if (!WriteAll(fd.Get(), buffer.data(), read)) {
                DebugTrace("could not write '%s': %s\n", pcPath.c_str(), strerror(errno));
                break;
            }
            // Progress counts only bytes already written to the PC.
            bytes.Add(read);
        }
        // Access time is left alone (UTIME_OMIT), and a failure to set the time is ignored. For
        // example, 5000000007 ns becomes 5 s and 7 ns.
        if (copied && modifiedNs != 0) {
            // The copy carries the device's change time, which the person is shown.
            const timespec times[2] = {{0, UTIME_OMIT},
                                       {static_cast<time_t>(modifiedNs / 1000000000),
                                        static_cast<long>(modifiedNs % 1000000000)}};
            ::futimens(fd.Get(), times);
        }
        // A failed close also fails the copy, since the bytes may not all have reached the file.
        copied = fd.Close() && copied;
    }
    // The device handle is closed whatever happened before, and a failed close fails the copy.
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

// A file of the tree to copy: its device path, its PC path and its change time on the device.
struct FileCopy {
    std::string devicePath;
    std::string pcPath;
    uint64_t modifiedNs = 0;
};

}  // namespace

bool WalkContainerTree(const std::vector<afc_client_t>& channels, DeviceFileNode& root,
                       const std::atomic<bool>& stopRequested) {
    // A file, or a folder listed before, needs no walk and succeeds.
    if (!root.IsDirectory() || root.listed) {
        return true;
    }
    if (channels.empty()) {
        return false;
    }
    std::deque<std::pair<std::string, DeviceFileNode*>> queue;
    // Queued paths end with '/' and become each child's dirPath.
    queue.emplace_back(root.DevicePath() + "/", &root);
    root.listed = true;
    while (!queue.empty() && !stopRequested.load()) {
        // Named members, not a structured binding: the lambda below captures both.
        const std::string folderPath = std::move(queue.front().first);
        DeviceFileNode* const node = queue.front().second;
        queue.pop_front();
        char** listing = nullptr;
        // Listing uses only the first connection; the lookups for each entry use all of them.
        if (afc_read_directory(channels.front(), folderPath.c_str(), &listing) != AFC_E_SUCCESS ||
            listing == nullptr) {
            DebugTrace("could not list '%s' on the device\n", folderPath.c_str());
            return false;
        }
        node->listed = true;
        const std::vector<std::string> names = UsableEntryNames(listing, folderPath);
        afc_dictionary_free(listing);
        // The entries' information is asked for over every connection at once.
        std::vector<std::unique_ptr<DeviceFileNode>> children(names.size());
        const bool described = RunOnChannels(
            channels, names.size(),
            [&](afc_client_t afc, size_t index, std::vector<char>&) {
                auto child = std::make_unique<DeviceFileNode>();
                child->name = names[index];
                child->dirPath = folderPath;
                child->parent = node;
                const std::string devicePath = child->DevicePath();
                DebugTrace("%s\r\n", devicePath.c_str());
                afc_error_t error = AFC_E_SUCCESS;
                const AfcFileInfo info = AfcFileInfo::Read(afc, devicePath, &error);
                // An entry whose information cannot be read, such as a file removed between
                // listing and lookup, fails the whole walk.
                if (!info.IsKnown()) {
                    DebugTrace("ERROR getting AFC file info for '%s' on device!\n",
                               devicePath.c_str());
                    return false;
                }
                child->kind = info.Kind();
                if (child->IsLink()) {
                    child->linkTarget = info.Text("LinkTarget");
                    if (child->linkTarget.empty()) {
                        DebugTrace("the link '%s' has no target\n", devicePath.c_str());
                        return false;
                    }
                }
                // Only files carry a size, so TreeFileBytes sums file bytes alone.
                child->size = child->IsDirectory() || child->IsLink() ? 0 : info.Number("st_size");
                child->modifiedNs = info.Number("st_mtime");
                children[index] = std::move(child);
                return true;
            },
            stopRequested);
        if (!described) {
            return false;
        }
        // Subfolders are marked listed and appended to the queue, keeping the walk breadth-first.
        for (auto& child : children) {
            if (child->IsDirectory()) {
                child->listed = true;
                queue.emplace_back(child->DevicePath() + "/", child.get());
            }
            node->children.push_back(std::move(child));
        }
    }
    // A stop ends the loop early and returns false, with the tree only partly listed.
    return !stopRequested.load();
}

uint64_t TreeFileBytes(const DeviceFileNode& root) {
    uint64_t total = root.size;
    for (const auto& child : root.children) {
        total += TreeFileBytes(*child);
    }
    return total;
}

bool CopyTreeToPc(const std::vector<afc_client_t>& channels, const DeviceFileNode& root,
                  const std::string& backupFolder, StepBytes& bytes,
                  const std::atomic<bool>& stopRequested) {
    std::string rootPath;
    // root.name gets a trailing '/', so its PC folder path ends with '/' for joining children.
    if (!JoinPcPath(backupFolder, FolderComponent(root.name), rootPath)) {
        DebugTrace("backup path too long for '%s'\n", root.name.c_str());
        return false;
    }
    if (!CreatePcFolder(rootPath)) {
        DebugTrace("could not create '%s'\n", rootPath.c_str());
        return false;
    }
    // The PC folders first, breadth-first (parents before children); then the files, over
    // every connection at once.
    std::vector<FileCopy> files;
    std::deque<std::pair<const DeviceFileNode*, std::string>> queue;
    queue.emplace_back(&root, rootPath);
    while (!queue.empty() && !stopRequested.load()) {
        const auto [node, pcFolder] = std::move(queue.front());
        queue.pop_front();
        for (const auto& child : node->children) {
            std::string pcPath;
            const std::string component =
                child->IsDirectory() ? FolderComponent(child->name) : child->name;
            if (!JoinPcPath(pcFolder, component, pcPath)) {
                DebugTrace("skipping '%s': its PC path is too long\n", child->DevicePath().c_str());
                return false;
            }
            if (child->IsLink()) {
                // The copy is a link with the same text; nothing ever reads or writes
                // through it (the PC side opens every file with O_NOFOLLOW, and folders are
                // created only where none is).
                if (!CreatePcLink(child->linkTarget, pcPath)) {
                    DebugTrace("could not copy the link '%s'\n", child->DevicePath().c_str());
                    return false;
                }
            } else if (!child->IsDirectory()) {
                // Files are only collected here; copying waits until every PC folder exists.
                files.push_back({child->DevicePath(), pcPath, child->modifiedNs});
            } else if (CreatePcFolder(pcPath)) {
                queue.emplace_back(child.get(), pcPath);
            } else {
                DebugTrace("could not create '%s'\n", pcPath.c_str());
                return false;
            }
        }
    }
    // Each index picks one FileCopy; CopyFileToPc writes through the buffer it is handed for that
    // call.
    return RunOnChannels(
        channels, files.size(),
        [&](afc_client_t afc, size_t index, std::vector<char>& buffer) {
            return CopyFileToPc(afc, files[index].devicePath, files[index].modifiedNs,
                                files[index].pcPath, buffer, bytes, stopRequested);
        },
        stopRequested);
}

bool BackupContainerRoots(const std::vector<afc_client_t>& channels,
                          const std::vector<std::string>& rootNames,
                          const std::string& backupFolder, StepBytes& bytes,
                          const std::atomic<bool>& stopRequested) {
    // Without a connection nothing can be walked or copied.
    if (channels.empty()) {
        return false;
    }
    std::vector<DeviceFileNode> roots(rootNames.size());
    for (size_t i = 0; i < rootNames.size(); ++i) {
        DeviceFileNode& root = roots[i];
        root.name = rootNames[i];
        // A dirPath of "/" places the root at the top of the container.
        root.dirPath.push_back('/');  // the container root
        root.kind = DeviceFileNode::Kind::Directory;
        afc_error_t error = AFC_E_SUCCESS;
        // Only the error code is used here; the information itself is thrown away.
        AfcFileInfo::Read(channels.front(), root.DevicePath(), &error);
        // A missing root keeps no children, yet CopyTreeToPc still creates its PC folder, so it is
        // backed up as an empty folder.
        if (error == AFC_E_OBJECT_NOT_FOUND) {
            DebugTrace("'%s' does not exist in the container\n", root.DevicePath().c_str());
            continue;  // copied as an empty folder
        }
        if (error != AFC_E_SUCCESS) {
            DebugTrace("ERROR getting AFC file info for '%s' on device!\n",
                       root.DevicePath().c_str());
            return false;
        }
        if (!WalkContainerTree(channels, root, stopRequested)) {
            return false;
        }
    }
    // Every root is walked before any byte is copied, so the total is known from the start.
    uint64_t total = 0;
    for (const DeviceFileNode& root : roots) {
        total += TreeFileBytes(root);
    }
    // For example, roots holding 3 MB and 1 MB of files set a total of 4 MB before the first byte
    // moves.
    bytes.total.store(total);
    for (const DeviceFileNode& root : roots) {
        // Roots are copied one after another; a failure leaves the copies of earlier roots on the
        // PC.
        if (!CopyTreeToPc(channels, root, backupFolder, bytes, stopRequested)) {
            return false;
        }
    }
    return true;
}
