// Collects the notifications the download engine sends to a node's or a task's owner, so a
// test can wait for a status and look at the order in which statuses came.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "download/DownloadStatus.h"

struct Notification {
    uint32_t status;
    uint32_t a;
    uint32_t b;
};

class StatusRecorder {
public:
    StatusRecorder() = default;
    // Taking the lock orders the destruction after the last notification that reached it.
    ~StatusRecorder() { std::lock_guard lock(mutex_); }
    StatusRecorder(const StatusRecorder&) = delete;
    StatusRecorder& operator=(const StatusRecorder&) = delete;

    // The engine's callback; the user data is the recorder.
    static void Notify(uint32_t status, void* userData, uint32_t a, uint32_t b) {
        auto* self = static_cast<StatusRecorder*>(userData);
        std::lock_guard lock(self->mutex_);
        self->seen_.push_back({status, a, b});
        self->changed_.notify_all();
    }

    // Waits until `status` has been seen (generous default for loaded machines).
    bool WaitFor(uint32_t status, int seconds = 60) {
        return WaitUntil([&] { return Count(status) > 0; }, seconds);
    }

    // Waits until a notification with a status other than progress arrives; returns it.
    uint32_t WaitForOutcome(int seconds = 60) {
        uint32_t outcome = 0;
        WaitUntil(
            [&] {
                for (const Notification& n : Seen()) {
                    if (n.status != DLS_DOWNLOADING && n.status != DLS_ALREADY &&
                        n.status != DLS_POSTPROCCES) {
                        outcome = n.status;
                        return true;
                    }
                }
                return false;
            },
            seconds);
        return outcome;
    }

    // Waits until `done` holds; it is looked at on every notification and every 50 ms, so it
    // may also watch state outside the engine (files, the store's journal).
    template <class Predicate>
    bool WaitUntil(Predicate done, int seconds = 60) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        std::unique_lock lock(mutex_);
        for (;;) {
            lock.unlock();
            bool result = done();
            lock.lock();
            if (result) {
                return true;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            changed_.wait_for(lock, std::chrono::milliseconds(50));
        }
    }

    size_t Count(uint32_t status) {
        size_t count = 0;
        for (const Notification& n : Seen()) {
            count += n.status == status;
        }
        return count;
    }

    // Highest progress figure seen.
    uint32_t Progress() {
        uint32_t done = 0;
        for (const Notification& n : Seen()) {
            if (n.status == DLS_DOWNLOADING && n.a > done) {
                done = n.a;
            }
        }
        return done;
    }

    std::vector<Notification> Seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }

    std::vector<uint32_t> Statuses() {
        std::vector<uint32_t> statuses;
        for (const Notification& n : Seen()) {
            if (n.status != DLS_DOWNLOADING && n.status != DLS_ALREADY) {
                statuses.push_back(n.status);
            }
        }
        return statuses;
    }

    void Clear() {
        std::lock_guard lock(mutex_);
        seen_.clear();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Notification> seen_;
};

// True while this process holds `path` open (a data file being written).
inline bool ProcessHoldsOpen(const std::string& path) {
    DIR* fds = opendir("/proc/self/fd");
    bool held = false;
    while (dirent* entry = fds ? readdir(fds) : nullptr) {
        char target[4096];
        std::string link = std::string("/proc/self/fd/") + entry->d_name;
        ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
        if (length > 0 && std::string(target, size_t(length)) == path) {
            held = true;
        }
    }
    if (fds) {
        closedir(fds);
    }
    return held;
}
