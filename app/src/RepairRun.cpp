/*
 * Tracks one batch of app repairs and builds the single status line shown for it. Started adds a
 * bundle and, once the previous batch has ended, first clears it and records the new start tick.
 * Line reads each bundle's step state and marks the batch ended when every bundle is finished. It
 * then returns a progress line with a time estimate, a closing summary, or nothing for fewer than
 * two apps.
 */
#include "app/RepairRun.h"

#include <cstdio>

#include "common/CodePage.h"
#include "repair/StepState.h"
#include "ui/ItemPresentation.h"

void RepairRun::Started(const std::string& bundleId, uint32_t tick) {
    if (ended_) {
        apps_.clear();
        startTick_ = tick;
        ended_ = false;
    }
    apps_[bundleId] = false;
}

std::u16string RepairRun::Line(const std::map<std::string, int32_t>& states, uint32_t tick) {
    int ended = 0;
    int repaired = 0;
    for (auto& [bundleId, done] : apps_) {
        auto state = states.find(bundleId);
        // A bundle missing from the state map counts as finished.
        done = state == states.end() || !IsUnfinishedStep(state->second);
        ended += done ? 1 : 0;
        repaired += state != states.end() && state->second == STEP_REPAIRED ? 1 : 0;
    }
    int all = static_cast<int>(apps_.size());
    if (all < 2) {
        // No line is shown for a single app, but ended_ must still be set so that the next Started
        // begins a new batch.
        ended_ = ended == all;
        return {};
    }
    char text[160];
    if (ended == all) {
        ended_ = true;
        if (repaired == all) {
            std::snprintf(text, sizeof text, "%d 个应用已全部修复", all);
        } else {
            std::snprintf(text, sizeof text, "修复结束：%d 个已修复，%d 个未完成", repaired,
                          all - repaired);
        }
        return CodePageToWide(text, CP_UTF8);
    }
    std::snprintf(text, sizeof text, "修复进度 %d/%d", ended, all);
    std::u16string line = CodePageToWide(text, CP_UTF8);
    if (ended > 0) {
        // Ticks are divided by 1000 to give seconds. For example, 3 of 5 apps ended 60000 ticks
        // after the start gives 20 s per app, so about 40 s remain.
        double perApp = (tick - startTick_) / 1000.0 / ended;
        line += u" · 剩余约 " + DurationText(perApp * (all - ended));
    }
    return line;
}
