// The hash thread: feeds each file's running MD5 with the written prefix the writer hands over,
// so hashing overlaps the transfer and the writing, and queues the check once a file is done.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "EngineState.h"

namespace {

constexpr size_t kReadBackBytes = 1024 * 1024;

// Hashes [from, to) of the file when it continues what the digest saw; a range after a gap
// (a descriptor or read that failed before) leaves the digest short, and the check then reads
// the whole file instead.
void HashRange(RunningMd5* md5, const HashItem& item) {
    static thread_local std::unique_ptr<char[]> chunk(new char[kReadBackBytes]);
    if (md5->hashedBytes != item.from || item.fd < 0) {
        return;
    }
    while (md5->hashedBytes < item.to) {
        size_t want = std::min<size_t>(kReadBackBytes, item.to - md5->hashedBytes);
        ssize_t got = pread(item.fd, chunk.get(), want, md5->hashedBytes);
        if (got <= 0) {
            return;
        }
        md5->digest.Update(chunk.get(), static_cast<size_t>(got));
        md5->hashedBytes += static_cast<uint32_t>(got);
    }
}

void Process(HashItem* item) {
    DownloadInfo* node = item->node;
    if (item->end) {
        if (item->rehash) {
            node->runningMd5.reset();
        }
        QueueCheck(node);
    } else if (RunningMd5* md5 = node->runningMd5.get(); md5 && !node->deleted) {
        HashRange(md5, *item);
    }
    if (item->fd >= 0) {
        close(item->fd);
    }
    delete item;
    --node->refcount;
}

void Queue(DownloadInfo* node, HashItem* item) {
    item->node = node;
    ++node->refcount;
    TheEngine().hashing.Push(item);
}

}  // namespace

void QueueHashRange(DownloadInfo* node, int fd, uint32_t from, uint32_t to) {
    Queue(node, new HashItem{.fd = fcntl(fd, F_DUPFD_CLOEXEC, 0), .from = from, .to = to});
}

void QueueHashEnd(DownloadInfo* node, bool rehash) {
    Queue(node, new HashItem{.end = true, .rehash = rehash});
}

void HashThread() {
    Engine& engine = TheEngine();
    // At shutdown the ranges already handed over are still hashed and their checks queued.
    for (bool last = false; !last;) {
        last = engine.stopping;
        if (!last) {
            engine.hashing.WaitForItems(kQueueWaitMs);
        }
        while (HashItem* item = engine.hashing.Pop()) {
            Process(item);
        }
    }
}
