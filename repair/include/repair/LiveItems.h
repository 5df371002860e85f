// The registry of list rows that the download engine's and device worker's callbacks may
// touch. The user-interface thread enters a row when its repair starts and removes it before
// destroying it; a callback reaches a row only through Use, which holds the row's lock, so a
// removal waits for a callback that is using the row, and no callback reaches it afterwards.
#pragma once

#include <functional>
#include <mutex>
#include <unordered_set>

class RepairItemView;

class LiveItems {
public:
    // The process-wide registry.
    static LiveItems& Instance();

    // Entering a present row again is harmless.
    void Enter(RepairItemView* item);
    // Returns when no callback uses the row any more and none can reach it again.
    void Remove(RepairItemView* item);
    void Clear();
    bool Contains(const RepairItemView* item);

    // Runs `use` under the row's lock if the row is live; returns whether it ran. `use` must
    // not wait for the user-interface thread (that thread may be waiting for the row's lock).
    bool Use(RepairItemView* item, const std::function<void(RepairItemView&)>& use);

private:
    std::mutex mutex_;  // guards items_; taken before a row's lock, never after
    std::unordered_set<RepairItemView*> items_;
};
