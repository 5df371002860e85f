// A pool of equal-sized zeroed memory blocks with a bounded free list, so that records and
// receive buffers are reused instead of allocated in the steady state.
#pragma once

#include <cstddef>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

class MemPool {
public:
    // Preallocates `initialCount` blocks of `blockSize` bytes (above 3); keeps at most
    // `freeLimit` returned blocks.
    MemPool(size_t initialCount, size_t blockSize, size_t freeLimit);
    ~MemPool();
    MemPool(const MemPool&) = delete;
    MemPool& operator=(const MemPool&) = delete;

    // A zeroed block, or nullptr when memory runs out.
    void* Get();
    // Zeroes the block and keeps it while the free list is below its limit, else frees it.
    void Put(void* block);

    size_t BlockSize() const { return blockSize_; }
    // Blocks handed out and not yet returned.
    size_t Outstanding() const;

private:
    const size_t blockSize_;
    const size_t freeLimit_;
    mutable std::mutex mutex_;
    std::vector<void*> free_;
    size_t outstanding_ = 0;
};

// Builds a T in a block of `pool` (whose blocks must be large enough); nullptr without memory.
template <class T, class... Args>
T* NewFromPool(MemPool* pool, Args&&... args) {
    static_assert(alignof(T) <= alignof(std::max_align_t));
    void* block = pool->Get();
    return block ? new (block) T(std::forward<Args>(args)...) : nullptr;
}

// Destroys a T made by NewFromPool and returns its block.
template <class T>
void DeleteToPool(MemPool* pool, T* object) {
    if (object) {
        object->~T();
        pool->Put(object);
    }
}
