// A singly linked work queue (items carry their own `next` link) with a lock and an
// auto-reset event set on every append, so a consumer never misses an item; one thread consumes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "platform/Event.h"

template <class Item>
class WorkQueue {
public:
    void Push(Item* item) {
        item->next = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (tail_) {
                tail_->next = item;
            } else {
                head_ = item;
            }
            tail_ = item;
            ++size_;
        }
        appended_.Set();
    }

    // The head item, or nullptr when the queue is empty.
    Item* Pop() {
        std::lock_guard lock(mutex_);
        Item* item = head_;
        if (item) {
            head_ = item->next;
            if (!head_) {
                tail_ = nullptr;
            }
            item->next = nullptr;
            --size_;
        }
        return item;
    }

    // Waits for an append at most `timeoutMs` unless items are already queued.
    void WaitForItems(uint32_t timeoutMs) {
        if (Size() == 0) {
            appended_.Wait(timeoutMs);
        }
    }

    // Ends a wait now even with nothing queued (the engine's shutdown).
    void Wake() { appended_.Set(); }

    size_t Size() const {
        std::lock_guard lock(mutex_);
        return size_;
    }

private:
    mutable std::mutex mutex_;
    Item* head_ = nullptr;
    Item* tail_ = nullptr;
    size_t size_ = 0;
    Event appended_{Event::Reset::Auto};
};
