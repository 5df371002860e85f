// The transfer thread: schedules the slots of all nodes, reads every receiving socket through
// one readiness wait, measures the speed, and frees released nodes.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "EngineState.h"
#include "common/Trace.h"
#include "platform/Ticks.h"

namespace {

constexpr int kMaxReadSockets = 64;
constexpr int kPollWaitMs = 250;
constexpr uint32_t kSpeedPeriodMs = 1000;
constexpr int kIdleWaitMs = 20;

// The sockets to read, then the wake-up descriptor.
struct ReadSet {
    pollfd fds[kMaxReadSockets + 1];
    DownloadInfo* nodes[kMaxReadSockets];
    int slots[kMaxReadSockets];
    int count = 0;
};

void CloseSlotSocket(SocketInfo& slot) {
    CloseSocket(slot.socket.exchange(kInvalidSocket));
}

void QueueRequest(DownloadInfo* node, int slotIndex) {
    Engine& engine = TheEngine();
    RequestItem* item = NewFromPool<RequestItem>(&engine.requestPool);
    if (!item) {
        return;  // the slot stays idle and is queued on a later pass
    }
    SocketInfo& slot = node->slots[slotIndex];
    item->node = node;
    item->slotIndex = slotIndex;
    slot.state = SOCKETINFO_REQUEST;
    slot.tick = GetTickCount();
    ++node->refcount;
    engine.requests.Push(item);
}

// Schedules the slots of an active node. Returns false when the node ended with a refusal.
bool ScheduleSlots(DownloadInfo* node, ReadSet* set, bool readingPaused) {
    uint32_t filesize = node->file.record.filesize;
    for (int i = 0; i < kSlotCount; ++i) {
        SocketInfo& slot = node->slots[i];
        int32_t state = slot.state;
        if (state == SOCKETINFO_DONE || state == SOCKETINFO_REQUEST) {
            continue;
        }
        if (state == SOCKETINFO_NOTFOUND) {
            DebugTrace("%s[%d]\n", __func__, __LINE__);
            node->status = DLS_URLERR;
            NotifyNode(node, DLS_URLERR, 0, 0);
            return false;
        }
        if (state == SOCKETINFO_SINFINVALID) {
            DebugTrace("%s[%d] status[SOCKETINFO_SINFINVALID]\n", __func__, __LINE__);
            node->status = DLS_SINFINVALID;
            NotifyNode(node, DLS_SINFINVALID, 0, 0);
            return false;
        }
        SegmentSpan span = slot.Span();
        uint32_t now = GetTickCount();
        if (span.cur == filesize) {
            CloseSlotSocket(slot);
            slot.state = SOCKETINFO_DONE;
            DebugTrace("%s[%d]  index[%d] completed\n", __func__, __LINE__, i);
        } else if (span.cur >= span.end) {
            CloseSlotSocket(slot);
            slot.state = SOCKETINFO_IDLE;  // the writer hands out the next segment
        } else if (state == SOCKETINFO_IDLE) {
            QueueRequest(node, i);
        } else if (readingPaused) {
            slot.tick = now;  // waiting for the writer is not a stall
        } else if (now - slot.tick < kStallMs) {
            if (set->count < kMaxReadSockets) {
                set->fds[set->count] = pollfd{slot.socket.load(), POLLIN, 0};
                set->nodes[set->count] = node;
                set->slots[set->count] = i;
                ++set->count;
            }
        } else {
            DebugTrace("%s[%d] index[%d] stalled at %u\n", __func__, __LINE__, i, span.cur);
            CloseSlotSocket(slot);
            QueueRequest(node, i);
        }
    }
    return true;
}

void FreeNode(DownloadInfo* node) {
    Engine& engine = TheEngine();
    UnlinkNode(node);
    // Files first: an owner told of the removal finds them settled (kept with their log, or
    // gone).
    CloseDownloadFiles(&node->file, node->deleteMode);
    NotifyNode(node, DLS_REMOVE, UINT32_MAX,
               static_cast<uint32_t>(reinterpret_cast<uintptr_t>(node)));
    std::lock_guard lock(engine.nodeFreeMutex);
    DeleteToPool(node->nodePool, node);
}

// A stopped node keeps its data: once no buffer is pending the file is closed and the log
// written, so an interrupted program resumes from here.
void FinishStop(DownloadInfo* node) {
    for (SocketInfo& slot : node->slots) {
        int32_t receiving = SOCKETINFO_RECV;
        if (slot.state.compare_exchange_strong(receiving, SOCKETINFO_IDLE)) {
            CloseSlotSocket(slot);
        }
    }
    if (node->refcount <= 1 && node->file.cdlfd >= 0) {
        CloseDownloadFiles(&node->file, DeleteMode::KeepFiles);
    }
}

// Handles a node that is not transferring. Returns true when it was freed.
bool TendInactiveNode(DownloadInfo* node) {
    if (node->refcount >= 1) {
        int32_t status = node->status;
        if (node->deleted && node->refcount == 1 && status != DLS_REMOVE) {
            node->refcount = 0;
            node->status = DLS_REMOVE;
        } else if (status == DLS_STOPPING &&
                   node->status.compare_exchange_strong(status, DLS_STOP)) {
            NotifyNode(node, DLS_STOP, node->bytesDone, 0);
            FinishStop(node);
        } else if (status == DLS_STOP && !node->deleted) {
            FinishStop(node);
        } else if (status == DLS_COMPLETE) {
            node->deleteMode = DeleteMode::RemoveFiles;
        }
        return false;
    }
    for (SocketInfo& slot : node->slots) {
        if (slot.state == SOCKETINFO_RECV) {
            CloseSlotSocket(slot);
            slot.state = SOCKETINFO_IDLE;
        }
    }
    if (node->deleted) {
        FreeNode(node);
        return true;
    }
    DebugTrace("%s[%d]  error:--**refcount[%d]**--\n", __func__, __LINE__, node->refcount.load());
    node->refcount = 1;
    return false;
}

// Returns the number of active nodes.
int PutDownloadSocket(ReadSet* set, bool readingPaused) {
    set->count = 0;
    int active = 0;
    DownloadInfo* next = nullptr;
    for (DownloadInfo* node = NodeListHead(); node; node = next) {
        next = node->next;
        if (!node->deleted && node->status == DLS_DOWNLOADING) {
            ++active;
            if (!ScheduleSlots(node, set, readingPaused)) {
                --active;
            }
        } else {
            TendInactiveNode(node);
        }
    }
    for (DownloadInfo* node = NodeListHead(); node && active < kMaxActiveNodes; node = node->next) {
        int32_t queued = DLS_ALREADY;
        if (!node->deleted && node->status.compare_exchange_strong(queued, DLS_DOWNLOADING)) {
            ++active;
        }
    }
    return active;
}

// Reads the ready sockets; returns the bytes received.
uint64_t GetDownloadData(ReadSet* set) {
    Engine& engine = TheEngine();
    uint64_t total = 0;
    for (int i = 0; i < set->count; ++i) {
        if (set->fds[i].revents == 0) {
            continue;
        }
        DownloadInfo* node = set->nodes[i];
        SocketInfo& slot = node->slots[set->slots[i]];
        if (node->status != DLS_DOWNLOADING) {
            continue;
        }
        auto* buffer = static_cast<ReceiveBuffer*>(node->bufferPool->Get());
        if (!buffer) {
            continue;
        }
        new (buffer) ReceiveBuffer;
        SegmentSpan span = slot.Span();
        // Never past the segment: a server that sends more than asked cannot write beyond it.
        size_t want = std::min<size_t>(kReceiveDataBytes, span.end - span.cur);
        slot.tick = GetTickCount();
        long got = ReceiveReady(slot.socket, buffer->Data(), want);
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            DebugTrace("%s[%d] errno = %d!!!\n", __func__, __LINE__, errno);
            node->bufferPool->Put(buffer);
            continue;
        }
        if (got <= 0) {
            CloseSlotSocket(slot);
            slot.state = SOCKETINFO_IDLE;
            node->bufferPool->Put(buffer);
            continue;
        }
        buffer->node = node;
        buffer->slotIndex = set->slots[i];
        buffer->offset = span.cur;
        buffer->segmentEnd = span.end;
        buffer->length = static_cast<uint32_t>(got);
        span.cur += buffer->length;
        slot.SetSpan(span);
        total += buffer->length;
        ++node->refcount;
        engine.received.Push(buffer);  // the writer owns the buffer from here on
        if (span.cur >= span.end) {
            CloseSlotSocket(slot);
            slot.tick = 0;
            slot.state = SOCKETINFO_IDLE;
        }
    }
    return total;
}

// TLS sockets whose session already holds decrypted bytes: a poll would not show them, so
// they count as ready and the wait is skipped. Returns whether there was any.
bool MarkBufferedSockets(ReadSet* set) {
    bool any = false;
    for (int i = 0; i < set->count; ++i) {
        if (HasBufferedData(set->fds[i].fd)) {
            set->fds[i].revents = POLLIN;
            any = true;
        }
    }
    return any;
}

void DrainWakeups() {
    uint64_t count = 0;
    if (read(TheEngine().wakeFd, &count, sizeof count) < 0) {
        // Nothing pending: another pass already drained it.
    }
}

}  // namespace

void DownloadThread() {
    Engine& engine = TheEngine();
    ReadSet set;
    uint32_t lastMeasure = GetTickCount();
    while (!engine.stopping) {
        uint32_t now = GetTickCount();
        if (now - lastMeasure >= kSpeedPeriodMs) {
            engine.speed = static_cast<uint32_t>(
                std::min<uint64_t>(engine.receivedSinceMeasure.exchange(0), UINT32_MAX));
            lastMeasure = now;
        }
        if (!NodeListHead()) {
            pollfd wake{engine.wakeFd, POLLIN, 0};
            if (poll(&wake, 1, 200) > 0) {
                DrainWakeups();
            }
            continue;
        }
        bool readingPaused = engine.received.Size() >= kMaxQueuedReceiveBuffers;
        int active = PutDownloadSocket(&set, readingPaused);
        if (readingPaused) {
            SleepMs(1);
            continue;
        }
        // Sockets are read as they become ready; a slot changing hands ends the wait early.
        // With nothing to read, active nodes are between requests and are looked at again soon.
        set.fds[set.count] = pollfd{engine.wakeFd, POLLIN, 0};
        int waitMs = set.count > 0 ? kPollWaitMs : (active > 0 ? kIdleWaitMs : 500);
        if (MarkBufferedSockets(&set)) {
            waitMs = 0;
        }
        int ready = poll(set.fds, static_cast<nfds_t>(set.count) + 1, waitMs);
        if (ready < 0) {
            // A broken wait drops nothing silently: the next pass rebuilds the set, and a
            // socket that keeps failing stalls and is replaced by a fresh request.
            DebugTrace("%s[%d] select < 0!!!\n", __func__, __LINE__);
            SleepMs(1);
            continue;
        }
        if (set.fds[set.count].revents != 0) {
            DrainWakeups();
        }
        MarkBufferedSockets(&set);  // poll cleared the marks
        uint64_t received = GetDownloadData(&set);
        engine.receivedSinceMeasure += received;
    }
}
