/*
 * Builds download nodes and drives them through their owner-facing states. CreateDownloadNode
 * parses the address, probes the length, refuses a path another listed node still holds, then
 * fills a pooled node from InitDlFileInfo and seeds its slots. PushDownloadNode hands the node to
 * the engine's list, guarded by nodeListMutex. Stop, resume and delete then change only atomic
 * fields through compare-exchange and flags, which the engine threads read. Callbacks go through
 * NotifyNode, whose in-flight counter lets an owner know when its cleared callback can no longer
 * be running.
 */
#include "DownloadNode.h"

#include <cstring>

#include "EngineState.h"
#include "HttpRange.h"
#include "LinkedList.h"
#include "common/Trace.h"
#include "download/DownloadEngine.h"
#include "platform/Ticks.h"

namespace {

std::atomic<int> g_notificationsInFlight{0};

// A file name taken from outside must name a file inside the folder.
bool IsPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// True while a listed node (perhaps released and not yet freed) still owns the part's files.
bool PathInUse(const std::string& path) {
    Engine& engine = TheEngine();
    std::lock_guard lock(engine.nodeListMutex);
    // A node stays listed until the engine frees it, so a released node still blocks its path.
    for (DownloadInfo* it = engine.nodeHead; it; it = it->next.load()) {
        if (it->file.path == path) {
            return true;
        }
    }
    return false;
}

// Reads the list without locking; each caller holds nodeListMutex.
bool IsListed(DownloadInfo* node) {
    for (DownloadInfo* it = TheEngine().nodeHead; it; it = it->next.load()) {
        if (it == node) {
            return true;
        }
    }
    return false;
}

// Prepares the slots of a new node from its file plan.
void InitSlots(DownloadInfo* node) {
    DlFileInfo& file = node->file;
    for (int i = 0; i < kSlotCount; ++i) {
        SocketInfo& slot = node->slots[i];
        SegmentSpan span = file.record.seg[i];
        // A slot whose segment is used up but not at the file's end gets the next segment from the
        // plan, so a resumed node does not leave a slot idle.
        if (span.cur == span.end && span.cur != file.record.filesize) {
            NextSegment(&file, &span);
            file.record.seg[i] = span;
        }
        slot.host = node->url.host;
        slot.SetSpan(span);
        slot.state = span.cur == file.record.filesize ? SOCKETINFO_DONE : SOCKETINFO_IDLE;
    }
}

}  // namespace

SegmentSpan SocketInfo::Span() const {
    // cur is kept in the low 32 bits and end in the high 32, so a single atomic load yields a
    // matching pair.
    uint64_t packed = span_.load();
    return SegmentSpan{static_cast<uint32_t>(packed), static_cast<uint32_t>(packed >> 32)};
}

void SocketInfo::SetSpan(SegmentSpan span) {
    span_.store(uint64_t(span.end) << 32 | span.cur);
}

DownloadInfo::DownloadInfo() = default;
DownloadInfo::~DownloadInfo() = default;

void DownloadInfo::SetCallback(DownloadNotify callback, void* userData) {
    std::lock_guard lock(callbackMutex_);
    callback_ = callback;
    userData_ = userData;
}

void DownloadInfo::Owner(DownloadNotify* callback, void** userData) const {
    std::lock_guard lock(callbackMutex_);
    *callback = callback_;
    *userData = userData_;
}

void NotifyNode(DownloadInfo* node, uint32_t status, uint32_t a, uint32_t b) {
    // The counter is raised before the callback is read, so an owner that cleared its callback and
    // then sees zero knows no call holding the old user data is still running.
    ++g_notificationsInFlight;
    DownloadNotify callback = nullptr;
    void* userData = nullptr;
    node->Owner(&callback, &userData);
    if (callback) {
        callback(status, userData, a, b);
    }
    --g_notificationsInFlight;
}

int NotificationsInFlight() {
    return g_notificationsInFlight.load();
}

int CreateDownloadNode(DownloadInfo** node, const char* address, const char* md5,
                       const char* cookie, const char* folder, const char* fileName,
                       DownloadNotify callback, void* userData) {
    *node = nullptr;
    UrlInfo url;
    // A null or unparsable address and a failed probe both return 2; a zero length returns 1 so
    // the caller may retry.
    if (!address || ParserUrl(&url, address) != 0) {
        DebugTrace("%s[%d] ParseAppFileInfo error!\n", __func__, __LINE__);
        return 2;
    }
    int64_t length = GetContentLength(url, cookie);
    if (length < 0) {
        DebugTrace("%s[%d] Get Url error [%s]\n", __func__, __LINE__, url.path.c_str());
        return 2;
    }
    if (length == 0) {
        DebugTrace("%s[%d] Can't GetContentLength net error  filesize = %d!\n", __func__, __LINE__,
                   0);
        return 1;
    }
    std::string name = fileName ? fileName : url.fileName;
    std::string path = (folder ? std::string(folder) : CurrentSavePath()) + name;
    if (PathInUse(path)) {
        // Two nodes on one file would overwrite each other's data and log; the caller tries
        // again once the engine has let go of the old one.
        DebugTrace("%s[%d] [%s] still in use\n", __func__, __LINE__, path.c_str());
        return 1;
    }
    Engine& engine = TheEngine();
    DownloadInfo* created = NewFromPool<DownloadInfo>(&engine.nodePool);
    if (!created) {
        return 4;
    }
    // Stays -1 when the name, path length or size check fails, so those cases are handled like a
    // failed InitDlFileInfo.
    int ready = -1;
    // The log format counts bytes in 32 bits.
    if (IsPlainFileName(name) && path.size() <= 259 && length <= int64_t(UINT32_MAX)) {
        ready = InitDlFileInfo(&created->file, path.c_str(), md5, static_cast<uint32_t>(length));
    }
    if (ready < 0) {
        DebugTrace("%s[%d] iret = %d\n", __func__, __LINE__, ready);
        DeleteToPool(&engine.nodePool, created);
        if (callback) {
            // The node is already back in the pool, so the callback is called directly instead of
            // through NotifyNode.
            callback(DLS_FILEERR, userData, uint32_t(length), uint32_t(length));
        }
        return 4;
    }
    created->bufferPool = &engine.bufferPool;
    created->nodePool = &engine.nodePool;
    // Progress is counted in whole intervals: at 12345 ms with 500 ms this gives 24.
    created->progressPeriod = GetTickCount() / created->progressInterval;
    created->url = std::move(url);
    created->cookie = cookie ? cookie : "";
    created->SetCallback(callback, userData);
    // A running hash is kept only when an expected MD5 was given.
    if (created->file.record.md5[0] != 0) {
        created->runningMd5 = std::make_unique<RunningMd5>();
    }
    created->bytesDone = created->file.record.dltotalbytes;
    InitSlots(created);
    if (ready == 1) {
        created->status = DLS_COMPLETE;
    }
    *node = created;
    return 0;
}

void PushDownloadNode(DownloadInfo* node) {
    Engine& engine = TheEngine();
    {
        std::lock_guard lock(engine.nodeListMutex);
        AppendToList(&engine.nodeHead, &engine.nodeTail, node);
    }
    // Woken after the lock is released, so the transfer thread does not block on the list it is
    // asked to read.
    WakeTransferThread();
}

int StopDownloadFile(DownloadInfo* node) {
    if (!node || node->deleted) {
        return 0;
    }
    bool listed = false;
    {
        std::lock_guard lock(TheEngine().nodeListMutex);
        listed = IsListed(node);
    }
    // An unlisted node gets no engine work, so it is stopped, reported and closed here, keeping
    // its files.
    if (!listed) {
        DebugTrace("%s[%d] ***---refcount[%d] -status[%d]**\n", __func__, __LINE__,
                   node->refcount.load(), node->status.load());
        node->status = DLS_STOP;
        NotifyNode(node, DLS_STOP, 0, 0);
        CloseDownloadFiles(&node->file, DeleteMode::KeepFiles);
        return -1;
    }
    int32_t status = node->status;
    // On failure, compare_exchange_strong stores the current status in `status`, so the branch
    // below tests the fresh value.
    if ((status == DLS_ALREADY || status == DLS_DOWNLOADING) &&
        node->status.compare_exchange_strong(status, DLS_STOPPING)) {
        SleepMs(1);
    } else if (status != DLS_POSTPROCCES && status != DLS_COMPLETE) {
        // A finished file is reported by the thread that finished it; saying it again here
        // would complete the owner's part twice.
        NotifyNode(node, static_cast<uint32_t>(status), 0, 0);
    }
    return 0;
}

int ResumeDownloadFile(DownloadInfo* node) {
    DebugTrace("%s[%d] -----status = %d------\n", __func__, __LINE__,
               node ? node->status.load() : -1);
    if (!node || node->deleted) {
        return 0;
    }
    {
        std::lock_guard lock(TheEngine().nodeListMutex);
        if (!IsListed(node)) {
            DebugTrace("%s[%d] **---resume--refcount[%d] --status[%d]--**\n", __func__, __LINE__,
                       node->refcount.load(), node->status.load());
            return -1;
        }
    }
    // Only a stopped node continues (a stop not yet in effect is simply withdrawn); a failed
    // one (MD5, file, refused) has nothing left to fetch and would sit active forever, so it
    // needs a new node.
    int32_t stopped = DLS_STOP;
    int32_t stopping = DLS_STOPPING;
    // Either compare-exchange can succeed, and withdrawing a pending stop goes straight back to
    // DLS_ALREADY.
    if (node->status.compare_exchange_strong(stopped, DLS_ALREADY) ||
        node->status.compare_exchange_strong(stopping, DLS_ALREADY)) {
        node->deleteMode = DeleteMode::KeepFiles;
        SleepMs(1);
    } else {
        // After the failed exchanges, `stopping` holds the node's current status.
        DebugTrace("%s[%d] **---resume--status = %d-----**\n", __func__, __LINE__, stopping);
    }
    return 0;
}

int DeleteDownloadFile(DownloadInfo* node, DeleteMode mode) {
    if (!node || node->deleted) {
        return 0;
    }
    // The mode is stored before the flag, so a thread that sees `deleted` also sees the mode.
    node->deleteMode = mode;
    node->deleted = 1;
    // With no references left, the node is treated as handled without checking the list.
    if (node->refcount == 0) {
        return 0;
    }
    std::lock_guard lock(TheEngine().nodeListMutex);
    return IsListed(node) ? 0 : -1;
}

void ReleaseDownloadNode(DownloadInfo* node, DeleteMode mode) {
    if (!node || node->deleted) {
        return;
    }
    // Cleared first, so no notification produced by the deletion reaches the owner.
    node->SetCallback(nullptr, nullptr);
    DeleteDownloadFile(node, mode);
}

uint32_t GetDownloadSpeed() {
    Engine& engine = TheEngine();
    uint32_t speed = engine.speed;
    uint32_t limit = engine.bandwidthLimit;
    // A limit of 0 means no cap; speed 800 with limit 500 reports 500.
    return limit != 0 && speed > limit ? limit : speed;
}
