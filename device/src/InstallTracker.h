// State of one asynchronous install or uninstall: the status handler (on the installation
// proxy's status thread) records the outcome and sets stepDone; the worker waits for it.
#pragma once

#include "StepReporter.h"

#include "platform/Event.h"
#include "platform/Ticks.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

class InstallTracker {
public:
    explicit InstallTracker(const StepReporter& reporter) : reporter_(reporter) {}

    // Clears stepDone and the outcome before a request is sent.
    void Begin() {
        changed_.Reset();
        stepDone.exchange(0);
        finalState_.store(0);
        statusThread_.store(StatusThread::Unseen);
        SetErrorText({});
        NoteStatus();
    }

    // The installation proxy's status thread has delivered its first message / has ended.
    void NoteStatusThreadStarted() { statusThread_.store(StatusThread::Running); }
    void NoteStatusThreadEnded() {
        statusThread_.store(StatusThread::Ended);
        changed_.Set();
    }
    bool StatusThreadRunning() const { return statusThread_.load() == StatusThread::Running; }
    bool StatusThreadEnded() const { return statusThread_.load() == StatusThread::Ended; }

    // Called for every status message: the stream is alive.
    void NoteStatus() { lastStatusTick_.store(GetTickCount()); }
    uint32_t MillisecondsSinceStatus() const { return GetTickCount() - lastStatusTick_.load(); }

    // The device's error name and description of a failed operation.
    void SetErrorText(std::string text) {
        std::lock_guard<std::mutex> lock(errorLock_);
        errorText_ = std::move(text);
    }
    std::string ErrorText() const {
        std::lock_guard<std::mutex> lock(errorLock_);
        return errorText_;
    }

    // Records the final state of the operation and sets stepDone.
    void Finish(StepState state) {
        finalState_.store(state);
        stepDone.exchange(1);
        changed_.Set();
    }

    // Waits until the operation finished or its status thread ended, at most timeoutMs;
    // the waiting worker moves on as soon as the device is done.
    void WaitForEnd(uint32_t timeoutMs) { changed_.Wait(timeoutMs); }

    bool Done() const { return stepDone.load() != 0; }
    bool Succeeded() const { return finalState_.load() == StateSucceeded; }
    const StepReporter& Reporter() const { return reporter_; }

    std::atomic<int> stepDone{0};

private:
    enum class StatusThread { Unseen, Running, Ended };

    const StepReporter& reporter_;
    std::atomic<StatusThread> statusThread_{StatusThread::Unseen};
    std::atomic<int> finalState_{0};
    std::atomic<uint32_t> lastStatusTick_{0};
    Event changed_{Event::Reset::Manual};
    mutable std::mutex errorLock_;
    std::string errorText_;
};
