// The request thread: opens the range request of each slot the transfer thread queued.
#include <fcntl.h>

#include "EngineState.h"
#include "HttpRange.h"
#include "common/Trace.h"
#include "platform/Ticks.h"

namespace {

constexpr uint32_t kRetryWaitMs = 3000;
constexpr int kMaxFailuresInRow = 10;
// The response header must fit in this many bytes.
constexpr size_t kHeaderBufferBytes = 1024;

bool IsTransferring(const DownloadInfo* node) {
    return !node->deleted && node->status == DLS_DOWNLOADING;
}

void SetNonBlocking(Socket socket) {
    int flags = fcntl(socket, F_GETFL, 0);
    fcntl(socket, F_SETFL, flags | O_NONBLOCK);
}

void FinishItem(RequestItem* item) {
    --item->node->refcount;
    DeleteToPool(&TheEngine().requestPool, item);
}

int32_t RefusalState(int result) {
    return result == -2 ? SOCKETINFO_SINFINVALID : SOCKETINFO_NOTFOUND;
}

// Hands an open connection to the transfer thread; the first body bytes go to the writer
// before the slot changes hands, so the writer sees a slot's data in order.
void StartReceiving(RequestItem* item, Socket socket, ReceiveBuffer* buffer, size_t size) {
    Engine& engine = TheEngine();
    DownloadInfo* node = item->node;
    SocketInfo& slot = node->slots[item->slotIndex];
    SegmentSpan span = slot.Span();
    bool segmentDone = false;
    if (size > 0) {
        size = std::min<size_t>(size, span.end - span.cur);
        buffer->node = node;
        buffer->slotIndex = item->slotIndex;
        buffer->offset = span.cur;
        buffer->segmentEnd = span.end;
        buffer->length = static_cast<uint32_t>(size);
        span.cur += buffer->length;
        slot.SetSpan(span);
        segmentDone = span.cur >= span.end;
        engine.receivedSinceMeasure += size;
        ++node->refcount;
        engine.received.Push(buffer);
    } else {
        PutReceiveBuffer(buffer);
    }
    slot.tick = GetTickCount();
    if (segmentDone) {
        CloseSocket(socket);
        slot.state = SOCKETINFO_IDLE;
    } else {
        SetNonBlocking(socket);
        slot.socket = socket;
        slot.state = SOCKETINFO_RECV;
    }
    WakeTransferThread();
    FinishItem(item);
}

void HandleRequest(RequestItem* item) {
    Engine& engine = TheEngine();
    DownloadInfo* node = item->node;
    SocketInfo& slot = node->slots[item->slotIndex];
    if (!IsTransferring(node)) {
        slot.state = SOCKETINFO_IDLE;
        FinishItem(item);
        return;
    }
    if (item->failures > 0 && GetTickCount() - item->failTick <= kRetryWaitMs) {
        engine.requests.Push(item);
        SleepMs(1);
        return;
    }
    auto* buffer = static_cast<ReceiveBuffer*>(node->bufferPool->Get());
    if (!buffer) {
        engine.requests.Push(item);
        SleepMs(1);
        return;
    }
    new (buffer) ReceiveBuffer;
    buffer->node = node;
    SegmentSpan span = slot.Span();
    Socket socket = kInvalidSocket;
    size_t size = kHeaderBufferBytes;
    int result = RequestStartDownload(&socket, node->url, slot.host.c_str(),
                                      node->cookie.empty() ? nullptr : node->cookie.c_str(),
                                      span.cur, span.end, buffer->Data(), &size);
    if (result != -1) {
        item->failures = 0;
    }
    if (!IsTransferring(node)) {
        DebugTrace("%s[%d] RequestStartDownload end!!! iret = %d status[%d]\n", __func__, __LINE__,
                   result, node->status.load());
        CloseSocket(socket);
        slot.state = result == 0 || result == -1 ? SOCKETINFO_IDLE : RefusalState(result);
        PutReceiveBuffer(buffer);
        FinishItem(item);
        return;
    }
    if (result == 0) {
        StartReceiving(item, socket, buffer, size);
        return;
    }
    PutReceiveBuffer(buffer);
    if (result == -1) {
        if (++item->failures <= kMaxFailuresInRow) {
            item->failTick = GetTickCount();
            engine.requests.Push(item);
            return;
        }
        slot.state = SOCKETINFO_IDLE;
        FinishItem(item);
        return;
    }
    slot.state = RefusalState(result);
    FinishItem(item);
}

}  // namespace

void PreprocessThread() {
    Engine& engine = TheEngine();
    while (!engine.stopping) {
        // An empty queue after the wait (a time-out, or an append already taken) simply
        // waits again: the event is set on every append, so none is missed.
        engine.requests.WaitForItems(kQueueWaitMs);
        if (RequestItem* item = engine.requests.Pop()) {
            HandleRequest(item);
        }
    }
}
