// Sends step reports of the command being executed to the application's callback. Read by
// the worker thread and the installation proxy's status thread.
#pragma once

#include "device/DeviceTypes.h"

#include <atomic>

class StepReporter {
public:
    explicit StepReporter(StepStatusCallback callback) : callback_(callback) {}

    void SetTag(void* tag) { tag_.store(tag); }

    void Report(RepairStep step, StepState state, int percent) const {
        if (callback_ != nullptr) {
            callback_(step, state, percent, tag_.load());
        }
    }

private:
    const StepStatusCallback callback_;
    std::atomic<void*> tag_{nullptr};
};
