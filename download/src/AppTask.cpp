// Planning an app task from its download info and starting the nodes of its parts.
#include "AppTask.h"

#include <unistd.h>

#include "DownloadNode.h"
#include "EngineState.h"
#include "FileMd5.h"
#include "PackagePost.h"
#include "common/Trace.h"
#include "platform/Ticks.h"

namespace {

// Consecutive failed info attempts allowed before the task ends.
constexpr int32_t kMaxInfoTries = 10;

bool PartPending(const AppDownloadInfo* task) {
    return task->control != kTaskRun;
}

// Example: bundle id "com.example.app" and version "2.1" give "com.example.app_2.1". The caller
// must have a parsed info, whose two fields are then always set.
std::string NameBase(const AppFileInfo& info) {
    return *info.bundleId + "_" + *info.version;
}

// The info attempt failed: counts it and ends the task after ten in a row.
int RetryLater(AppDownloadInfo* task) {
    // Attempts 1 to 9 return -1 (try again). The tenth reports APPINFOERR_TOO_MANY_TRIES, stops
    // the task, resets the count and returns 0.
    if (++task->retryCount < kMaxInfoTries) {
        return -1;
    }
    AppNotifyDownloadStatus(APPINFOERR_TOO_MANY_TRIES, task, 0, 0);
    task->status = APP_DLS_STOP;
    task->retryCount = 0;
    return 0;
}

// A package left by an earlier run is only taken after a check: it must open as a zip archive
// and hold what its parts give (the merged entries, or the expected MD5 of a one-part package).
bool ExistingPackageIsSound(AppDownloadInfo* task, const std::string& finalPath,
                            const std::string& base) {
    const AppFileInfo& info = task->Info();
    if (info.diffUrl) {
        return IsMergedPackage(finalPath.c_str(), (base + "_p1.ipa").c_str(),
                               (base + "_p2.ipa").c_str());
    }
    std::string hex;
    return IsWholeArchive(finalPath.c_str()) &&
           (!info.md5 || (FileMd5Hex(finalPath.c_str(), &hex) == 0 && SameMd5(hex, *info.md5)));
}

// Steps of the info request: fetch, parse, probe the part lengths and plan the files.
// Returns a SetAppInfo result, or 2 to go on and start part 1.
int PlanFromInfo(AppDownloadInfo* task) {
    std::string answer;
    int got = GetDownloadAppInfo(&answer, task->appid.c_str(), task->Version().c_str());
    // A delete that arrives during the blocking request ends planning with 0 and touches nothing.
    if (task->control == kTaskDelete) {
        return 0;
    }
    if (got != 0) {
        DebugTrace("%s[%d] AppInfo try again %d\n", __func__, __LINE__, task->retryCount);
        return RetryLater(task);
    }
    AppFileInfo info;
    int parsed = ParseAppFileInfo(answer, &info);
    if (parsed != 0 || !info.url) {
        DebugTrace("%s[%d] Parse error! iret = %d appid[%s]\n", __func__, __LINE__, parsed,
                   task->appid.c_str());
        // A withdrawn or malformed answer is reported each time and still counts as a retry, so
        // the server is asked again up to ten times.
        AppNotifyDownloadStatus(parsed == 1 ? APPINFOERR_WITHDRAWN : APPINFOERR_MALFORMED, task, 0,
                                0);
        return RetryLater(task);
    }
    // Part 1 is probed with its cookie, as its transfer asks for it: a server that refuses the
    // bare probe would otherwise leave the task's total short by part 1.
    int64_t size1 = GetPacketLen(info.url->c_str(), info.head ? info.head->c_str() : nullptr);
    // A stop or delete during the length probe returns -2 before any file is touched.
    if (PartPending(task)) {
        return -2;
    }
    if (size1 == 0) {
        return RetryLater(task);
    }
    const std::string& save = task->saveFolder;
    std::string base = NameBase(info);
    int64_t size2 = 0;
    if (info.diffUrl) {
        // A two-part package removes any one-part data file and log of the same base name under
        // the save folder.
        unlink((save + base + ".ipa.cdl").c_str());
        unlink((save + base + ".ipa.cdlog").c_str());
        task->part1Name = base + "_p1.ipa";
        size2 = GetPacketLen(info.diffUrl->c_str(), nullptr);
        if (PartPending(task)) {
            return -2;
        }
        if (size2 == 0) {
            return RetryLater(task);
        }
        task->part2Name = base + "_p2.ipa";
    } else {
        task->part1Name = base + ".ipa";
    }
    // Sizes are cut to 32 bits, matching the callback's 32-bit values.
    task->size1 = static_cast<uint32_t>(size1);
    task->size2 = static_cast<uint32_t>(size2);
    task->total = static_cast<uint32_t>(size1 + size2);
    task->SetVersion(*info.version);
    std::string finalPath = save + base + ".ipa";
    task->SetFinalPath(finalPath);
    bool twoParts = info.diffUrl.has_value();
    task->SetInfo(std::move(info));
    task->retryCount = 0;
    // A final package that fails the check is deleted and downloaded again.
    if (access(finalPath.c_str(), F_OK) == 0 &&
        !ExistingPackageIsSound(task, finalPath, save + base)) {
        DebugTrace("%s[%d] [%s] is not a whole package\n", __func__, __LINE__, finalPath.c_str());
        unlink(finalPath.c_str());
    }
    // A sound package completes the task at once. For two parts the index is 1, so the report goes
    // to SecondPartComplete, which merges the part paths set here. For one part it goes to
    // FirstPartComplete, which reports DLS_COMPLETE with the total.
    if (access(finalPath.c_str(), F_OK) == 0) {
        if (twoParts) {
            task->curdownloadindex = 1;
            task->SetPart1Path(save + base + "_p1.ipa");
            task->SetPart2Path(save + base + "_p2.ipa");
        }
        task->status = APP_DLS_COMPLETE;
        AppNotifyDownloadStatus(DLS_COMPLETE, task, UINT32_MAX, task->total);
        return 1;
    }
    // Returning 2 tells SetAppInfo to go on and start part 1.
    task->status = APP_DLS_PART1;
    return 2;
}

// Creates the node of part 1 or part 2 for the task.
int CreatePartNode(AppDownloadInfo* task, bool secondPart, DownloadInfo** node) {
    const AppFileInfo& info = task->Info();
    if (secondPart) {
        // Part 2 is requested without a cookie. Each part's MD5 is passed only when the info has
        // one.
        return CreateDownloadNode(
            node, info.diffUrl->c_str(), info.diffMd5 ? info.diffMd5->c_str() : nullptr, nullptr,
            task->saveFolder.c_str(), task->part2Name.c_str(), AppNotifyDownloadStatus, task);
    }
    return CreateDownloadNode(node, info.url->c_str(), info.md5 ? info.md5->c_str() : nullptr,
                              info.head ? info.head->c_str() : nullptr, task->saveFolder.c_str(),
                              task->part1Name.c_str(), AppNotifyDownloadStatus, task);
}

// Hands a node to the transfer thread after letting go of it, so the thread frees it.
void ReleaseAndList(DownloadInfo* node, DeleteMode mode) {
    ReleaseDownloadNode(node, mode);
    PushDownloadNode(node);
}

// The node learnt the part's length with the part's own request (part 1 with its cookie),
// which a server may answer where the plain length probe was refused.
void TakePartSize(AppDownloadInfo* task, bool secondPart, uint32_t size) {
    (secondPart ? task->size2 : task->size1) = size;
    task->total = task->size1 + task->size2;
}

// Returns -2 while a stop or delete is pending. Returns 0 when the status is neither part or the
// slot is taken, which includes the kStartingNode marker.
int StartPart(AppDownloadInfo* task) {
    if (PartPending(task)) {
        return -2;
    }
    int32_t status = task->status;
    bool secondPart = status == APP_DLS_PART2;
    if ((status != APP_DLS_PART1 && !secondPart) || task->curdownloadinfo.load() != nullptr) {
        DebugTrace("%s[%d] [%d]\n", __func__, __LINE__, status);
        return 0;
    }
    DebugTrace(secondPart ? "%s[%d] ------second part download!------\n"
                          : "%s[%d] ------first part download!------\n",
               __func__, __LINE__);
    DownloadInfo* node = nullptr;
    int created = CreatePartNode(task, secondPart, &node);
    // A delete that arrived while the node was being created wins: the node is released and handed
    // to the transfer thread.
    if (created == 0 && task->control == kTaskDelete) {
        ReleaseAndList(node, task->deleteMode);
        DebugTrace("%s[%d]\n", __func__, __LINE__);
        return -2;
    }
    // A part already complete on disk is not transferred. Its size and path are taken, and
    // DLS_COMPLETE goes through AppNotifyDownloadStatus, so part 1 continues to part 2 or
    // finishes, and part 2 merges.
    if (created == 0 && node->status == DLS_COMPLETE) {
        uint32_t size = node->file.record.filesize;
        TakePartSize(task, secondPart, size);
        if (secondPart) {
            task->SetPart2Path(node->file.path);
        } else {
            task->SetPart1Path(node->file.path);
        }
        ReleaseAndList(node, DeleteMode::RemoveFiles);
        if (secondPart) {
            task->status = APP_DLS_COMPLETE;
        }
        AppNotifyDownloadStatus(DLS_COMPLETE, task, size, size);
        return 0;
    }
    if (created == 0) {
        TakePartSize(task, secondPart, node->file.record.filesize);
        task->curdownloadinfo = node;
        task->retryCount = 0;
        PushDownloadNode(node);
        // A stop that arrived during creation is applied to the node after it is queued.
        if (task->control == kTaskStop) {
            StopDownloadFile(node);
        }
        return 0;
    }
    DebugTrace("%s[%d] error!\n", __func__, __LINE__);
    // Result 1: part 1 returns -1 (try again) unless a delete is pending (-2); part 2 returns -1
    // on delete, otherwise -2.
    if (created == 1) {
        if (secondPart) {
            return task->control == kTaskDelete ? -1 : -2;
        }
        if (task->control == kTaskDelete) {
            return -2;
        }
        DebugTrace("%s[%d]\n", __func__, __LINE__);
        return -1;
    }
    // Any other creation failure ends the task with DLS_URLERR and b = UINT32_MAX.
    AppNotifyDownloadStatus(DLS_URLERR, task, 0, UINT32_MAX);
    task->status = APP_DLS_STOP;
    task->retryCount = 0;
    return 0;
}

}  // namespace

// The text fields are read and written only under textMutex_, and the getters return copies, so no
// caller keeps a reference to a string that a setter replaces.
std::string AppDownloadInfo::Version() const {
    std::lock_guard lock(textMutex_);
    return version_;
}

void AppDownloadInfo::SetVersion(const std::string& version) {
    std::lock_guard lock(textMutex_);
    // Versions longer than 63 characters keep only their first 63.
    version_ = version.substr(0, 63);
}

std::string AppDownloadInfo::Part1Path() const {
    std::lock_guard lock(textMutex_);
    return part1Path_;
}

std::string AppDownloadInfo::Part2Path() const {
    std::lock_guard lock(textMutex_);
    return part2Path_;
}

std::string AppDownloadInfo::FinalPath() const {
    std::lock_guard lock(textMutex_);
    return finalPath_;
}

void AppDownloadInfo::SetPart1Path(std::string path) {
    std::lock_guard lock(textMutex_);
    part1Path_ = std::move(path);
}

void AppDownloadInfo::SetPart2Path(std::string path) {
    std::lock_guard lock(textMutex_);
    part2Path_ = std::move(path);
}

void AppDownloadInfo::SetFinalPath(std::string path) {
    std::lock_guard lock(textMutex_);
    finalPath_ = std::move(path);
}

// False until SetInfo has run. After that, both fields are set, because ParseAppFileInfo returned
// 0 only with them present.
bool AppDownloadInfo::NameParts(std::string* bundleId, std::string* version) const {
    std::lock_guard lock(textMutex_);
    if (!infoKnown_) {
        return false;
    }
    *bundleId = *info_.bundleId;
    *version = *info_.version;
    return true;
}

void AppDownloadInfo::SetInfo(AppFileInfo info) {
    std::lock_guard lock(textMutex_);
    info_ = std::move(info);
    infoKnown_ = true;
}

// The merge result alone decides the creator's final status: DLS_COMPLETE with the total, or
// DLS_WRITEERR.
void FinishWithMerge(AppDownloadInfo* task) {
    int merged =
        MergeParts(task->FinalPath().c_str(), task->Part1Path().c_str(), task->Part2Path().c_str());
    if (merged == 0) {
        NotifyCreator(task, DLS_COMPLETE, task->total, task->total);
    } else {
        NotifyCreator(task, DLS_WRITEERR, 0, task->total);
    }
}

void NotifyCreator(AppDownloadInfo* task, uint32_t status, uint32_t a, uint32_t b) {
    // Once the engine shuts down its creators hear nothing: a creator's callback may wait for
    // a thread (a window's message loop) that no longer listens.
    if (task->callback && !TheEngine().stopping) {
        task->callback(status, task->userData, a, b);
    }
}

void DetachNode(AppDownloadInfo* task, DeleteMode mode) {
    // The exchange clears the slot atomically, and only a real node, not a marker, is released.
    DownloadInfo* node = task->curdownloadinfo.exchange(nullptr);
    if (IsRealNode(node)) {
        ReleaseDownloadNode(node, mode);
    }
}

// In WAITINFO it plans first. A result of 2 falls through to StartPart; the other results are
// returned: 0 ended, 1 complete, -1 try again, -2 pending. Other statuses, such as PART2 after a
// failed part 2 start, go straight to StartPart.
int SetAppInfo(AppDownloadInfo* task) {
    if (task->status == APP_DLS_WAITINFO) {
        int planned = PlanFromInfo(task);
        if (planned != 2) {
            return planned;
        }
    }
    return StartPart(task);
}

int StartDownLoadIpa(AppDownloadInfo* task) {
    // The index is set before the delete check, so later reports go to SecondPartStatus even for a
    // task being deleted.
    task->curdownloadindex = 1;
    if (task->control == kTaskDelete) {
        return 0;
    }
    DebugTrace("%s[%d] CreateDownloadNode  status = %d!\n", __func__, __LINE__,
               task->status.load());
    DownloadInfo* node = nullptr;
    int created = CreatePartNode(task, true, &node);
    if (created == 0 && task->control == kTaskDelete) {
        DebugTrace("%s[%d] appdownloadinfo[0x%0x] curdownloadinfo[0x%0x]", __func__, __LINE__, 0u,
                   0u);
        ReleaseAndList(node, task->deleteMode);
        return -1;
    }
    // Part 2 already on disk: the merge runs at once, and the node is released afterwards.
    if (created == 0 && node->status == DLS_COMPLETE) {
        TakePartSize(task, true, node->file.record.filesize);
        task->status = APP_DLS_COMPLETE;
        task->curdownloadinfo = nullptr;
        task->SetPart2Path(node->file.path);
        DebugTrace("%s[%d] ------second part download complete!------\n", __func__, __LINE__);
        FinishWithMerge(task);
        DebugTrace("%s[%d] status = %d!\n", __func__, __LINE__, task->status.load());
        ReleaseAndList(node, task->deleteMode);
        return 0;
    }
    if (created == 0) {
        TakePartSize(task, true, node->file.record.filesize);
        // The status is set before the node is placed in the slot.
        task->status = APP_DLS_PART2;
        task->curdownloadinfo = node;
        if (task->control == kTaskStop) {
            NotifyCreator(task, DLS_STOP, 0, task->total);
            StopDownloadFile(node);
        }
        DebugTrace("[%d] Start download appp! \n", __LINE__);
        DebugTrace("%s[%d] status = %d!\n", __func__, __LINE__, task->status.load());
        PushDownloadNode(node);
        // A delete that arrived while the node was being started detaches it after it is queued.
        if (task->control == kTaskDelete) {
            DetachNode(task, task->deleteMode);
        }
        return 0;
    }
    // Part 2 could not be started. Part 1's node is already released; the task either waits
    // for another attempt (network failure) or ends.
    DebugTrace("%s[%d] appdownloadinfo[0x%0x]", __func__, __LINE__, 0u);
    task->status = created == 1 ? APP_DLS_PART2 : APP_DLS_STOP;
    task->curdownloadinfo = nullptr;
    if (created != 1) {
        // Result 2 means part 2's address failed, and any other result another failure. Both the
        // reason code and plain DLS_APPINFOERR are sent.
        uint32_t reason = created == 2 ? APPINFOERR_PART2_URL : APPINFOERR_PART2_OTHER;
        NotifyCreator(task, reason, 0, task->total);
        NotifyCreator(task, DLS_APPINFOERR, 0, task->total);
    }
    return -1;
}
