// Removes folders that are no longer needed on a thread of its own, so that whoever hands one
// over does not wait for the disk (freeing the blocks of a thousand files can take seconds).
// A folder handed over is first renamed to a hidden name beside it, ".removing-XXXXXX",
// which frees its own name at once; its files go afterwards. A removal cut short by a kill
// leaves a folder of that name, which RemoveLeftoversIn finds again.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

class FolderRemover {
public:
    FolderRemover();
    // Finishes the removals handed over.
    ~FolderRemover();
    FolderRemover(const FolderRemover&) = delete;
    FolderRemover& operator=(const FolderRemover&) = delete;

    // Moves the folder at `path` out of the way and removes it in the background; removes it before
    // returning when it cannot be moved. A missing folder is no error.
    void Remove(const std::string& path);
    // Removes, in the background, what earlier removals in `parent` (ending with '/') left.
    void RemoveLeftoversIn(const std::string& parent);
    // Returns once every folder handed over is gone.
    void Finish();

private:
    void Queue(std::string folder);
    void Run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> queue_;  // under mutex_: folders to remove
    bool removing_ = false;          // under mutex_: the thread is removing one
    bool ending_ = false;            // under mutex_: the thread ends once the queue is empty
    std::thread thread_;
};
