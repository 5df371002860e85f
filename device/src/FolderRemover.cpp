/*
 * Deletes PC folders on a background thread. Remove renames a folder to a hidden sibling with the
 * removing prefix and queues it; RemoveLeftoversIn queues such siblings found in a folder. The
 * thread takes names off queue_ under mutex_. Finish blocks until nothing is queued or running,
 * and the destructor lets the thread drain the queue first.
 */
#include "FolderRemover.h"

#include "PcFile.h"

#include "common/CacheFolder.h"
#include "common/Trace.h"

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {

constexpr char kRemovingPrefix[] = ".removing-";

}  // namespace

FolderRemover::FolderRemover() : thread_(&FolderRemover::Run, this) {}

FolderRemover::~FolderRemover() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void FolderRemover::Remove(const std::string& path) {
    if (!IsPcFolder(path)) {
        RemoveFolderTree(path);  // a file or link in its place, or nothing
        return;
    }
    // An empty folder of a fresh name takes the folder's place in one rename.
    std::string aside = PcParentFolder(path) + kRemovingPrefix + "XXXXXX";
    // mkdtemp fills in the XXXXXX and creates the empty folder that the rename then replaces.
    if (::mkdtemp(aside.data()) == nullptr) {
        DebugTrace("no folder to move '%s' aside: %s\n", path.c_str(), strerror(errno));
        RemoveFolderTree(path);
        return;
    }
    if (::rename(path.c_str(), aside.c_str()) != 0) {
        DebugTrace("could not move '%s' aside: %s\n", path.c_str(), strerror(errno));
        ::rmdir(aside.c_str());
        RemoveFolderTree(path);
        return;
    }
    Queue(std::move(aside));
}

void FolderRemover::RemoveLeftoversIn(const std::string& parent) {
    std::vector<std::string> leftovers;
    if (DIR* dir = OpenPcFolderListing(parent)) {
        while (const dirent* entry = ::readdir(dir)) {
            // sizeof minus one leaves out the terminating null, so exactly the prefix is compared;
            // parent must end with a separator, since names are appended directly.
            if (std::strncmp(entry->d_name, kRemovingPrefix, sizeof kRemovingPrefix - 1) == 0) {
                leftovers.push_back(parent + entry->d_name);
            }
        }
        ::closedir(dir);
    }
    for (std::string& leftover : leftovers) {
        Queue(std::move(leftover));
    }
}

void FolderRemover::Finish() {
    std::unique_lock lock(mutex_);
    // removing_ covers a folder already taken off the queue, which an empty queue alone would
    // miss.
    changed_.wait(lock, [this] { return queue_.empty() && !removing_; });
}

void FolderRemover::Queue(std::string folder) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(folder));
    }
    changed_.notify_all();
}

void FolderRemover::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return ending_ || !queue_.empty(); });
        // With ending_ set this returns only on an empty queue, so every queued folder is still
        // removed.
        if (queue_.empty()) {
            return;  // ending, with nothing left to remove
        }
        const std::string folder = std::move(queue_.front());
        queue_.pop_front();
        removing_ = true;
        // Unlocked while deleting, so Queue and Finish do not block on a long removal.
        lock.unlock();
        RemoveFolderTree(folder);
        lock.lock();
        removing_ = false;
        changed_.notify_all();
    }
}
