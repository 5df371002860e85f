/*
 * Runs a queue owned by the thread that built it. Other threads queue sent messages (blocking
 * until handled), posted messages and timers under one mutex, then wake the loop's waiter. The
 * owner thread's RunLevel dispatches one item at a time through DispatchOne. Between items it
 * sleeps in the current LoopWaiter until a wake, the next timer, a deadline or a condition poll.
 * Nested RunLevel calls each push a Level, and Quit ends only the innermost.
 */
#include "platform/MessageLoop.h"

#include <algorithm>
#include <chrono>

#include "platform/WakeSignal.h"

using Clock = std::chrono::steady_clock;

namespace {
constexpr int kConditionPollMs = 10;
}

// Its WakeSignal keeps a Wake that comes before Wait, so a message queued between RunLevel's
// HasPending check and its Wait still ends the wait.
class MessageLoop::DefaultWaiter : public LoopWaiter {
public:
    void Wait(int timeoutMs) override { signal_.Wait(timeoutMs); }
    void Wake() override { signal_.Wake(); }

private:
    WakeSignal signal_;
};

MessageLoop::MessageLoop()
    : owner_(std::this_thread::get_id()), defaultWaiter_(std::make_unique<DefaultWaiter>()) {}

// Releases every thread blocked in Send by marking its message done, although its handler never
// ran.
MessageLoop::~MessageLoop() {
    std::lock_guard<std::mutex> guard(mutex_);
    for (Sent* sent : sent_) {
        sent->done = true;
    }
    sent_.clear();
    sendFinished_.notify_all();
}

void MessageLoop::SetWaiter(LoopWaiter* waiter) {
    std::lock_guard<std::mutex> guard(mutex_);
    waiter_ = waiter;
}

LoopWaiter& MessageLoop::CurrentWaiter() {
    std::lock_guard<std::mutex> guard(mutex_);
    return waiter_ != nullptr ? *waiter_ : *defaultWaiter_;
}

void MessageLoop::Wake() {
    CurrentWaiter().Wake();
}

// On the owner thread the handler runs at once, since waiting for its own loop would never end.
// Otherwise the Sent lives on this stack until DispatchOne, Forget or the destructor marks it
// done. The lock is dropped around Wake because CurrentWaiter takes the same non-recursive mutex.
LRESULT MessageLoop::Send(MessageTarget* target, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (IsOwnerThread()) {
        return target->HandleMessage(message, wParam, lParam);
    }
    Sent sent{target, message, wParam, lParam};
    std::unique_lock<std::mutex> lock(mutex_);
    sent_.push_back(&sent);
    lock.unlock();
    Wake();
    lock.lock();
    sendFinished_.wait(lock, [&] { return sent.done; });
    return sent.result;
}

bool MessageLoop::Post(MessageTarget* target, uint32_t message, WPARAM wParam, LPARAM lParam) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        posted_.push_back(Posted{target, message, wParam, lParam});
    }
    Wake();
    return true;
}

// A timer with the same target and id gets the new interval and restarts from now. Wake lets a
// sleeping loop shorten its wait to the new due time.
void MessageLoop::SetTimer(MessageTarget* target, uint32_t id, uint32_t intervalMs) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        auto due = Clock::now() + std::chrono::milliseconds(intervalMs);
        auto it = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& timer) {
            return timer.target == target && timer.id == id;
        });
        if (it != timers_.end()) {
            it->intervalMs = intervalMs;
            it->due = due;
        } else {
            timers_.push_back(Timer{target, id, intervalMs, due});
        }
    }
    Wake();
}

void MessageLoop::KillTimer(MessageTarget* target, uint32_t id) {
    std::lock_guard<std::mutex> guard(mutex_);
    std::erase_if(timers_,
                  [&](const Timer& timer) { return timer.target == target && timer.id == id; });
}

// Drops the target's posted messages and timers and releases any thread sending to it, which then
// returns without its message handled.
void MessageLoop::Forget(MessageTarget* target) {
    std::lock_guard<std::mutex> guard(mutex_);
    std::erase_if(posted_, [&](const Posted& posted) { return posted.target == target; });
    std::erase_if(timers_, [&](const Timer& timer) { return timer.target == target; });
    std::erase_if(sent_, [&](Sent* sent) {
        if (sent->target != target) {
            return false;
        }
        sent->done = true;
        return true;
    });
    sendFinished_.notify_all();
}

// Sent messages go first, then posted ones in order, then due timers (as a desktop window
// system orders them). The lock is never held while a handler runs.
bool MessageLoop::DispatchOne() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!sent_.empty()) {
        Sent* sent = sent_.front();
        sent_.pop_front();
        lock.unlock();
        LRESULT result = sent->target->HandleMessage(sent->message, sent->wParam, sent->lParam);
        lock.lock();
        sent->result = result;
        sent->done = true;
        sendFinished_.notify_all();
        return true;
    }
    if (!posted_.empty()) {
        // Copied out so the queue may change while the handler runs.
        Posted posted = posted_.front();
        posted_.pop_front();
        lock.unlock();
        posted.target->HandleMessage(posted.message, posted.wParam, posted.lParam);
        return true;
    }
    auto now = Clock::now();
    // One due timer fires per call, the first in list order, so queued messages still come first
    // between timers. The next due time counts from now: a 100 ms timer handled 250 ms late fires
    // next 100 ms later, not at once.
    for (Timer& timer : timers_) {
        if (timer.due <= now) {
            timer.due = now + std::chrono::milliseconds(timer.intervalMs);
            MessageTarget* target = timer.target;
            uint32_t id = timer.id;
            lock.unlock();
            target->HandleMessage(WM_TIMER, id, 0);
            return true;
        }
    }
    return false;
}

bool MessageLoop::DispatchPending() {
    bool any = false;
    while (DispatchOne()) {
        any = true;
    }
    return any;
}

// Timers are left out; their due time bounds the wait instead.
bool MessageLoop::HasPending() {
    std::lock_guard<std::mutex> guard(mutex_);
    return !sent_.empty() || !posted_.empty();
}

int MessageLoop::MillisecondsToNextTimer() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (timers_.empty()) {
        return -1;
    }
    auto next = std::min_element(timers_.begin(), timers_.end(),
                                 [](const Timer& a, const Timer& b) { return a.due < b.due; });
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next->due - Clock::now());
    // Adding 1 rounds the truncated wait up: a timer due in 4.7 ms gives 4 + 1 = 5, so the loop
    // does not wake just short of it. An overdue timer gives 0, and -1 (no timers) means no limit.
    return static_cast<int>(std::max<int64_t>(0, wait.count() + 1));
}

// Returns true only when `done` held; Quit or the timeout end it with false. With `done` given, a
// 50 ms timeout and a timer due in 120 ms, a sleep lasts min(120, 50) = 50, then min(50, 10) = 10
// ms.
bool MessageLoop::RunLevel(const std::function<bool()>& done, int timeoutMs, int* code) {
    Level level;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        levels_.push_back(&level);
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool satisfied = false;
    while (true) {
        while (DispatchOne()) {
            if (done && done()) {
                break;
            }
        }
        satisfied = done && done();
        bool quit;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            quit = level.quit;
        }
        if (satisfied || quit) {
            break;
        }
        int wait = MillisecondsToNextTimer();
        if (timeoutMs >= 0) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                break;
            }
            wait = wait < 0 ? static_cast<int>(left.count())
                            : std::min(wait, static_cast<int>(left.count()));
        }
        if (done) {
            // The condition may also change on other threads, which do not wake the loop.
            wait = wait < 0 ? kConditionPollMs : std::min(wait, kConditionPollMs);
        }
        // Something queued while we were busy must not wait for the next wake-up.
        if (!HasPending()) {
            CurrentWaiter().Wait(wait);
        }
    }
    // Levels pop in reverse order because an inner RunLevel returns before the outer one resumes.
    std::lock_guard<std::mutex> guard(mutex_);
    levels_.pop_back();
    if (code != nullptr) {
        *code = level.code;
    }
    return satisfied;
}

// Without a condition or timeout this returns only after Quit, with Quit's code.
int MessageLoop::Run() {
    int code = 0;
    RunLevel(nullptr, -1, &code);
    return code;
}

bool MessageLoop::RunUntil(const std::function<bool()>& done, int timeoutMs) {
    return RunLevel(done, timeoutMs, nullptr);
}

// A Quit while no level runs is dropped, not kept for a later Run.
void MessageLoop::Quit(int code) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (levels_.empty()) {
            return;
        }
        levels_.back()->quit = true;
        levels_.back()->code = code;
    }
    Wake();
}

// Removes what the loop still queues for this target, so no later message or timer is dispatched
// to it.
MessageTarget::~MessageTarget() {
    loop_.Forget(this);
}

LRESULT MessageTarget::SendMessage(uint32_t message, WPARAM wParam, LPARAM lParam) {
    return loop_.Send(this, message, wParam, lParam);
}

bool MessageTarget::PostMessage(uint32_t message, WPARAM wParam, LPARAM lParam) {
    return loop_.Post(this, message, wParam, lParam);
}

void MessageTarget::SetTimer(uint32_t id, uint32_t intervalMs) {
    loop_.SetTimer(this, id, intervalMs);
}

void MessageTarget::KillTimer(uint32_t id) {
    loop_.KillTimer(this, id);
}
