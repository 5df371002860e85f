// File download nodes: one package part fetched in 1 MiB segments over up to five parallel
// range requests (its slots), written into a pre-sized data file with a resume log.
// The engine threads (DownloadEngine.h starts them) share nodes through the node list.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "DownloadLog.h"
#include "FileMd5.h"
#include "HttpSocket.h"
#include "UrlInfo.h"
#include "download/DownloadStatus.h"

class MemPool;

enum SocketInfoState : int32_t {
    SOCKETINFO_IDLE = -1,
    SOCKETINFO_REQUEST = 0,
    SOCKETINFO_RECV = 1,
    SOCKETINFO_DONE = 2,
    SOCKETINFO_SINFINVALID = 403,
    SOCKETINFO_NOTFOUND = 404,
};

// One segment slot. The state hands the slot between threads: only the request thread
// touches a slot in SOCKETINFO_REQUEST, only the transfer thread one in SOCKETINFO_RECV; the
// writer assigns the next segment once the slot has received its segment's end.
struct SocketInfo {
    std::atomic<int32_t> state{SOCKETINFO_IDLE};
    std::atomic<uint32_t> tick{0};  // last request or last received data
    std::atomic<Socket> socket{kInvalidSocket};
    std::string host;  // set at creation

    // The next offset to receive and the exclusive end of the segment, read and written
    // together so that no thread sees a new end with an old offset.
    SegmentSpan Span() const;
    void SetSpan(SegmentSpan span);

private:
    std::atomic<uint64_t> span_{0};
};

// Incremental MD5 of the data file, computed by the hash thread behind the writer as the
// written prefix grows, so the check after completion rarely has to read the file again.
struct RunningMd5 {
    uint32_t handedBytes = 0;  // writer: the prefix already handed to the hash thread
    Md5Digest digest;          // hash thread, then the check thread
    uint32_t hashedBytes = 0;  // hash thread, then the check thread
};

struct DownloadInfo {
    std::atomic<DownloadInfo*> next{nullptr};
    MemPool* bufferPool = nullptr;
    MemPool* nodePool = nullptr;
    std::atomic<int32_t> refcount{1};  // the list's own reference plus queued work items
    std::atomic<int32_t> status{DLS_ALREADY};
    std::atomic<DeleteMode> deleteMode{DeleteMode::KeepFiles};
    std::atomic<int32_t> deleted{0};
    uint32_t progressInterval = 500;
    uint32_t progressPeriod = 0;  // writer thread only
    UrlInfo url;
    std::string cookie;
    SocketInfo slots[kSlotCount];
    DlFileInfo file;                         // writer thread only, once listed
    std::atomic<uint32_t> bytesDone{0};      // mirror of file.record.dltotalbytes for readers
    std::unique_ptr<RunningMd5> runningMd5;  // see RunningMd5 for which thread owns what

    DownloadInfo();
    ~DownloadInfo();

    // Sets or clears the owner's callback; after clearing returns, no later notification
    // of this node reaches the old owner.
    void SetCallback(DownloadNotify callback, void* userData);
    // The callback and user data, read together.
    void Owner(DownloadNotify* callback, void** userData) const;

private:
    mutable std::mutex callbackMutex_;
    DownloadNotify callback_ = nullptr;
    void* userData_ = nullptr;
};

// Calls the node's callback, if any. While any such call runs, NotificationsInFlight() is
// above zero; an owner that cleared a node's callback may free its user data once it has
// seen zero.
void NotifyNode(DownloadInfo* node, uint32_t status, uint32_t a, uint32_t b);
int NotificationsInFlight();

// Probes the length of `address` and prepares the part's files. `folder` null means the save
// folder, `fileName` null the address's file name. Returns 0 with `*node` (status 2, or 6 when
// the file already exists); 1 when the length could not be learnt (network) or another node
// still holds the same file (try again later); 2 when the
// address does not parse or its probe was refused; 4 when the file could not be prepared
// (after calling back DLS_FILEERR).
int CreateDownloadNode(DownloadInfo** node, const char* address, const char* md5,
                       const char* cookie, const char* folder, const char* fileName,
                       DownloadNotify callback, void* userData);

// Appends a node to the node list; the transfer thread schedules and eventually frees it.
void PushDownloadNode(DownloadInfo* node);

// Stop, resume and delete a listed node; each returns 0, or -1 when the node is not listed.
int StopDownloadFile(DownloadInfo* node);
int ResumeDownloadFile(DownloadInfo* node);
int DeleteDownloadFile(DownloadInfo* node, DeleteMode mode);

// Owner's release of a node: clears its callback, then marks it deleted with `mode`.
void ReleaseDownloadNode(DownloadInfo* node, DeleteMode mode);
