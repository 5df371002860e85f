// The step state of a repair record (`stepstatus`) and of the row that shows it, with the rules
// that the window, the rows and the headless run all decide by.
#pragma once

#include <cstdint>

// Each value has its own status text, progress bar and action button.
enum ItemStepState : int32_t {
    STEP_IDLE = 0,
    STEP_DOWNLOADING = 11,
    STEP_PAUSED = 12,
    STEP_DOWNLOAD_FAILED = 14,
    STEP_PAUSING = 15,
    STEP_REPAIRING = 51,
    STEP_REPAIRED = 52,
    STEP_REPAIR_FAILED = 53,
    STEP_UNSUPPORTED = 61,
    STEP_FEEDBACK_SENT = 62,
};

// A repair is under way: its package transfers or is being stopped, or its device steps run
// or wait their turn. Closing asks first; the lists are not read again meanwhile.
constexpr bool IsBusyStep(int32_t state) {
    return state == STEP_DOWNLOADING || state == STEP_PAUSING || state == STEP_REPAIRING;
}

// A repair has begun and not ended: busy, or paused by the person.
constexpr bool IsUnfinishedStep(int32_t state) {
    return IsBusyStep(state) || state == STEP_PAUSED;
}

// A repair can be started from it, by the row's button or by one-key repair. A repaired app
// is not repaired again: that would put its data through a backup and restore for nothing.
constexpr bool IsStartableStep(int32_t state) {
    return state == STEP_IDLE || state == STEP_DOWNLOAD_FAILED || state == STEP_REPAIR_FAILED;
}

// The row's one-key check box can be ticked: the app waits for a repair or its download is
// paused.
constexpr bool IsCheckBoxEnabledIn(int32_t state) {
    return IsStartableStep(state) || state == STEP_PAUSED;
}
