/*
 * Hands out zeroed blocks of one size from a free list guarded by mutex_, allocating with calloc
 * when the list is empty; returned blocks are zeroed and kept up to freeLimit_, and the rest are
 * freed.
 */
#include "MemPool.h"

#include <cstdlib>
#include <cstring>

MemPool::MemPool(size_t initialCount, size_t blockSize, size_t freeLimit)
    : blockSize_(blockSize < 4 ? 4 : blockSize), freeLimit_(freeLimit) {
    // Reserving the larger of the two counts lets preallocation, and later returns up to the
    // limit, fill the list without reallocating.
    free_.reserve(initialCount > freeLimit ? initialCount : freeLimit);
    for (size_t i = 0; i < initialCount; ++i) {
        if (void* block = std::calloc(1, blockSize_)) {
            free_.push_back(block);
        }
    }
}

MemPool::~MemPool() {
    for (void* block : free_) {
        std::free(block);
    }
}

void* MemPool::Get() {
    {
        std::lock_guard lock(mutex_);
        ++outstanding_;
        if (!free_.empty()) {
            void* block = free_.back();
            free_.pop_back();
            return block;
        }
    }
    // Allocates outside the lock; the block was already counted above, so a failed allocation
    // takes the count back.
    void* block = std::calloc(1, blockSize_);
    if (!block) {
        std::lock_guard lock(mutex_);
        --outstanding_;
    }
    return block;
}

void MemPool::Put(void* block) {
    if (!block) {
        return;
    }
    std::memset(block, 0, blockSize_);
    {
        std::lock_guard lock(mutex_);
        --outstanding_;
        if (free_.size() < freeLimit_) {
            free_.push_back(block);
            return;
        }
    }
    std::free(block);
}

size_t MemPool::Outstanding() const {
    std::lock_guard lock(mutex_);
    return outstanding_;
}
