/*
 * Keeps the set of rows that callbacks on other threads may still touch. Use checks membership and
 * takes the row's lock while holding the registry mutex, then drops the mutex. Remove erases the
 * row and then waits for that same row lock, so it returns only once no callback is inside the
 * row.
 */
#include "repair/LiveItems.h"

#include "repair/RepairItemView.h"

LiveItems& LiveItems::Instance() {
    static LiveItems registry;
    return registry;
}

void LiveItems::Enter(RepairItemView* item) {
    std::lock_guard lock(mutex_);
    items_.insert(item);
}

void LiveItems::Remove(RepairItemView* item) {
    {
        std::lock_guard lock(mutex_);
        if (items_.erase(item) == 0) {
            return;
        }
    }
    // A callback that found the row before the erase holds its lock until it is done.
    std::lock_guard wait(item->ItemLock());
}

void LiveItems::Clear() {
    std::lock_guard lock(mutex_);
    items_.clear();
}

bool LiveItems::Contains(const RepairItemView* item) {
    std::lock_guard lock(mutex_);
    return items_.count(const_cast<RepairItemView*>(item)) != 0;
}

bool LiveItems::Use(RepairItemView* item, const std::function<void(RepairItemView&)>& use) {
    std::unique_lock registry(mutex_);
    if (items_.count(item) == 0) {
        return false;
    }
    std::lock_guard itemLock(item->ItemLock());
    registry.unlock();
    use(*item);
    return true;
}
