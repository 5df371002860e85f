// The repairs the person has started since the window was last idle, told as one line in the
// status bar: how many of them have ended, and roughly how long the rest will take.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class RepairRun {
public:
    // A repair of `bundleId` starts (from its row or by one-key repair) at `tick` (ms).
    void Started(const std::string& bundleId, uint32_t tick);
    // The person cancelled that repair before it began: it is no longer part of the run.
    void Cancelled(const std::string& bundleId) { apps_.erase(bundleId); }

    // The line for the state of each app's row now (bundle id -> step state; an app without a
    // row has ended). While repairs run: "修复进度 1/4 · 剩余约 3 分钟" (the time once one has
    // ended); when all have ended, how they ended. Empty for a run of one app, which its row
    // tells on its own, and before any start. The next start after the end begins a new run.
    std::u16string Line(const std::map<std::string, int32_t>& states, uint32_t tick);

private:
    std::map<std::string, bool> apps_;  // bundle id -> ended
    uint32_t startTick_ = 0;
    bool ended_ = true;
};
