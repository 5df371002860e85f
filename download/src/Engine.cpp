// The engine's shared state and the small operations on it used by several threads.
#include <sys/eventfd.h>
#include <unistd.h>

#include <climits>

#include "EngineState.h"
#include "LinkedList.h"

namespace {

// The folder of the running executable, with a final '/', else "./".
std::string ExecutableFolder() {
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        return "./";
    }
    std::string folder(path, static_cast<size_t>(length));
    return folder.substr(0, folder.rfind('/') + 1);
}

}  // namespace

Engine& TheEngine() {
    static Engine* engine = [] {
        auto* created = new Engine;
        created->savePath = ExecutableFolder();
        created->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        return created;
    }();
    return *engine;
}

std::string CurrentSavePath() {
    Engine& engine = TheEngine();
    std::lock_guard lock(engine.savePathMutex);
    return engine.savePath;
}

DownloadInfo* NodeListHead() {
    Engine& engine = TheEngine();
    std::lock_guard lock(engine.nodeListMutex);
    return engine.nodeHead;
}

void UnlinkNode(DownloadInfo* node) {
    Engine& engine = TheEngine();
    std::lock_guard lock(engine.nodeListMutex);
    UnlinkFromList(&engine.nodeHead, &engine.nodeTail, node);
}

void WakeTransferThread() {
    uint64_t one = 1;
    if (write(TheEngine().wakeFd, &one, sizeof one) < 0) {
        // The counter is already non-zero: the thread wakes anyway.
    }
}

void PutReceiveBuffer(ReceiveBuffer* buffer) {
    MemPool* pool = buffer->node->bufferPool;
    buffer->~ReceiveBuffer();
    pool->Put(buffer);
}

void QueueCheck(DownloadInfo* node) {
    Engine& engine = TheEngine();
    CheckItem* item = NewFromPool<CheckItem>(&engine.checkPool);
    if (!item) {
        return;
    }
    item->node = node;
    ++node->refcount;
    engine.checks.Push(item);
}
