// Process-wide state of the transfer engine shared by its threads: pools, the node list,
// the work queues and the speed measurement.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "DownloadNode.h"
#include "MemPool.h"
#include "WorkQueue.h"

// A slot waiting for its range request (request thread).
struct RequestItem {
    RequestItem* next = nullptr;
    DownloadInfo* node = nullptr;
    int slotIndex = 0;
    uint32_t failTick = 0;
    int failures = 0;
};

// Received bytes on their way to the writer; the data follows the header in the same block.
struct ReceiveBuffer {
    ReceiveBuffer* next = nullptr;
    DownloadInfo* node = nullptr;
    int slotIndex = 0;
    uint32_t offset = 0;      // file offset of the data
    uint32_t segmentEnd = 0;  // end of the slot's segment when the data arrived
    uint32_t length = 0;

    char* Data() { return reinterpret_cast<char*>(this + 1); }
};

// A range of a data file for the running MD5, or (with `end`) the end of a completed file's
// ranges. `fd` is the hash thread's own descriptor of the data file, -1 with `end`.
struct HashItem {
    HashItem* next = nullptr;
    DownloadInfo* node = nullptr;
    int fd = -1;
    uint32_t from = 0;
    uint32_t to = 0;
    bool end = false;
    bool rehash = false;  // with `end`: the file at the part's name is a copy; check it whole
};

// A completed file waiting for its MD5 check.
struct CheckItem {
    CheckItem* next = nullptr;
    DownloadInfo* node = nullptr;
};

inline constexpr size_t kReceiveBlockBytes = 131072;
inline constexpr size_t kReceiveDataBytes = kReceiveBlockBytes - sizeof(ReceiveBuffer);
// Receive buffers waiting for the writer beyond this many pause reading, which bounds memory
// when the disk is slower than the network.
inline constexpr size_t kMaxQueuedReceiveBuffers = 160;
inline constexpr int kMaxActiveNodes = 5;
// A slot that receives nothing for this long is closed and requested again.
inline constexpr uint32_t kStallMs = 5000;
inline constexpr uint32_t kQueueWaitMs = 5000;

struct Engine {
    MemPool bufferPool{20, kReceiveBlockBytes, 20};
    MemPool nodePool{20, sizeof(DownloadInfo), 20};
    MemPool requestPool{20, sizeof(RequestItem), 10};
    MemPool checkPool{5, sizeof(CheckItem), 10};

    std::mutex nodeListMutex;  // guards the links of the node list
    DownloadInfo* nodeHead = nullptr;
    DownloadInfo* nodeTail = nullptr;

    // Held while a node is freed and while a task operation acts on the task's node, so the
    // owner never reaches a freed node.
    std::mutex nodeFreeMutex;

    WorkQueue<RequestItem> requests;
    WorkQueue<ReceiveBuffer> received;
    WorkQueue<HashItem> hashing;
    WorkQueue<CheckItem> checks;

    // Wakes the transfer thread's readiness wait when a slot changes hands (an eventfd).
    int wakeFd = -1;

    // Set once by the shutdown: every thread leaves its loop.
    std::atomic<bool> stopping{false};

    std::atomic<uint32_t> bandwidthLimit{0};
    std::atomic<uint32_t> speed{0};
    std::atomic<uint64_t> receivedSinceMeasure{0};

    std::mutex savePathMutex;
    std::string savePath;  // always ends with '/'
};

// The engine's state, created on first use and never destroyed (the process may end while a
// caller still holds a task).
Engine& TheEngine();

std::string CurrentSavePath();

// Head of the node list, taken under its lock; the list is walked through the atomic links.
DownloadInfo* NodeListHead();
// Removes a node from the list (transfer thread only).
void UnlinkNode(DownloadInfo* node);

// Tells the transfer thread that a slot has a new socket or a new segment.
void WakeTransferThread();

// Returns a receive buffer of `node` to its pool.
void PutReceiveBuffer(ReceiveBuffer* buffer);

// Writes one received buffer (writer thread). 1 file completed, 0 written, -2/-3 failure.
int WriteDataToFile(ReceiveBuffer* buffer);

// Queues a completed node for its MD5 check; the item holds a reference.
void QueueCheck(DownloadInfo* node);

// Hands the bytes [from, to) of the data file open as `fd` to the hash thread (writer thread);
// the item holds a reference and a descriptor of its own.
void QueueHashRange(DownloadInfo* node, int fd, uint32_t from, uint32_t to);
// Queues the node's check behind the ranges handed to the hash thread before (writer thread).
void QueueHashEnd(DownloadInfo* node, bool rehash);

void DownloadThread();
void PreprocessThread();
void DataProcessThread();
void PostprocessThread();
void HashThread();
