// One app download task: its download info, the plan of its one or two parts, and the file
// node currently transferring. The creator holds it as an opaque handle (DownloadEngine.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "AppInfo.h"
#include "download/DeleteMode.h"
#include "download/DownloadStatus.h"

struct DownloadInfo;

// Stands for part 2's node while it is being started.
inline DownloadInfo* const kStartingNode = reinterpret_cast<DownloadInfo*>(~uintptr_t(0));

// True for a node that exists (not none, not the stand-in of a part being started).
inline bool IsRealNode(const DownloadInfo* node) {
    return node && node != kStartingNode;
}

enum AppTaskControl : int32_t { kTaskRun = 0, kTaskStop = 1, kTaskDelete = 2 };

struct AppDownloadInfo {
    std::atomic<AppDownloadInfo*> next{nullptr};
    std::string appid;  // set at creation
    // Set at creation: the save path then in force. The task's files stay there whatever the
    // save path is later (the window sets it to the folder of the device it shows).
    std::string saveFolder;
    std::atomic<int32_t> status{APP_DLS_UNKNOW};
    std::atomic<int32_t> control{kTaskRun};
    std::atomic<DeleteMode> deleteMode{DeleteMode::KeepFiles};
    std::atomic<int32_t> curdownloadindex{0};
    std::atomic<DownloadInfo*> curdownloadinfo{nullptr};
    std::atomic<uint32_t> size1{0};
    std::atomic<uint32_t> size2{0};
    std::atomic<uint32_t> total{0};
    // Scheduler thread only.
    int32_t retryCount = 0;
    bool failedBefore = false;
    std::atomic<uint32_t> lastTry{0};
    DownloadNotify callback = nullptr;  // set at creation
    void* userData = nullptr;           // set at creation

    // The texts below change on engine threads while the creator may read them.
    std::string Version() const;
    void SetVersion(const std::string& version);
    std::string Part1Path() const;
    std::string Part2Path() const;
    std::string FinalPath() const;
    void SetPart1Path(std::string path);
    void SetPart2Path(std::string path);
    void SetFinalPath(std::string path);
    // Bundle id and version once the info is known, else false.
    bool NameParts(std::string* bundleId, std::string* version) const;
    void SetInfo(AppFileInfo info);
    // The info; stable once the status has left APP_DLS_WAITINFO.
    const AppFileInfo& Info() const { return info_; }
    std::string part1Name;  // file names without the folder, set with the info
    std::string part2Name;

private:
    mutable std::mutex textMutex_;
    std::string version_;
    std::string part1Path_;
    std::string part2Path_;
    std::string finalPath_;
    AppFileInfo info_;
    bool infoKnown_ = false;
};

// Calls the creator's callback.
void NotifyCreator(AppDownloadInfo* task, uint32_t status, uint32_t a, uint32_t b);

// Part 2 is on disk: merges the parts into the final package, removes them, and reports
// DLS_COMPLETE, or DLS_WRITEERR when the merge fails (the parts then stay).
void FinishWithMerge(AppDownloadInfo* task);

// Takes the task's current node away from it and releases the node (it is freed later).
void DetachNode(AppDownloadInfo* task, DeleteMode mode);

// Fetches the info and plans the task, or starts its current part's node. Returns 0 (plan
// made, node started, already complete, or the task ended), 1 (the final package already
// existed), -1 (try again later), -2 (a stop or delete arrived meanwhile).
int SetAppInfo(AppDownloadInfo* task);

// Starts part 2 once part 1 is done. Returns 0, or -1 when no part 2 node was started.
int StartDownLoadIpa(AppDownloadInfo* task);

// The callback of every node the engine creates for a task: turns node statuses into the
// statuses the task's creator receives.
void AppNotifyDownloadStatus(uint32_t status, void* task, uint32_t a, uint32_t b);
