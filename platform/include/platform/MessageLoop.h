// Window-message plumbing without any windowing system: every MessageTarget belongs to the
// MessageLoop of one thread. Other threads reach a target only through SendMessage (blocks
// until the owner thread has handled the message) and PostMessage (queues); the owner thread
// dispatches them, and its timers, while a loop runs. Loops nest: a handler may run a modal
// loop, and messages keep being dispatched inside it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

inline constexpr uint32_t WM_TIMER = 0x0113;
inline constexpr uint32_t WM_USER = 1024;

class MessageTarget;

// What a loop does while it has nothing to dispatch. The default waits on a condition
// variable; a windowing backend substitutes one that also waits for (and handles) its own
// input events.
class LoopWaiter {
public:
    virtual ~LoopWaiter() = default;
    // Waits until Wake is called, input arrives, or `timeoutMs` passes (-1: no limit).
    virtual void Wait(int timeoutMs) = 0;
    // Callable from any thread.
    virtual void Wake() = 0;
};

class MessageLoop {
public:
    // Binds the loop to the calling thread, which becomes the owner of its targets.
    MessageLoop();
    ~MessageLoop();
    MessageLoop(const MessageLoop&) = delete;
    MessageLoop& operator=(const MessageLoop&) = delete;

    bool IsOwnerThread() const { return std::this_thread::get_id() == owner_; }

    // Dispatches until Quit is called; returns the code given to Quit.
    int Run();
    // Ends the innermost running Run or RunUntil (from the owner thread or any other).
    void Quit(int code = 0);
    // Dispatches until `done` holds (checked after every dispatch and at least every 10 ms,
    // since other threads may change it), Quit ends this level, or
    // `timeoutMs` passes (-1: no limit). Returns whether `done` held.
    bool RunUntil(const std::function<bool()>& done, int timeoutMs = -1);
    // Dispatches everything that is due now; returns whether anything was dispatched.
    bool DispatchPending();
    // Whether sent or posted messages are waiting (timers not counted).
    bool HasPending();

    // The waiter must outlive the loop or be replaced before it dies; nullptr restores the
    // default.
    void SetWaiter(LoopWaiter* waiter);
    void Wake();

private:
    friend class MessageTarget;

    struct Sent {
        MessageTarget* target;
        uint32_t message;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT result = 0;
        bool done = false;
    };
    struct Posted {
        MessageTarget* target;
        uint32_t message;
        WPARAM wParam;
        LPARAM lParam;
    };
    struct Timer {
        MessageTarget* target;
        uint32_t id;
        uint32_t intervalMs;
        std::chrono::steady_clock::time_point due;
    };
    struct Level {
        bool quit = false;
        int code = 0;
    };
    class DefaultWaiter;

    LRESULT Send(MessageTarget* target, uint32_t message, WPARAM wParam, LPARAM lParam);
    bool Post(MessageTarget* target, uint32_t message, WPARAM wParam, LPARAM lParam);
    void SetTimer(MessageTarget* target, uint32_t id, uint32_t intervalMs);
    void KillTimer(MessageTarget* target, uint32_t id);
    void Forget(MessageTarget* target);
    bool DispatchOne();
    int MillisecondsToNextTimer();
    bool RunLevel(const std::function<bool()>& done, int timeoutMs, int* code);
    LoopWaiter& CurrentWaiter();

    const std::thread::id owner_;
    std::unique_ptr<LoopWaiter> defaultWaiter_;

    std::mutex mutex_;  // guards everything below
    std::condition_variable sendFinished_;
    std::deque<Sent*> sent_;
    std::deque<Posted> posted_;
    std::vector<Timer> timers_;
    std::vector<Level*> levels_;
    LoopWaiter* waiter_ = nullptr;
};

// Something that receives messages on its loop's thread (a window, or any object that
// other threads report to).
class MessageTarget {
public:
    explicit MessageTarget(MessageLoop& loop) : loop_(loop) {}
    // Drops its queued messages and timers; senders still waiting get 0.
    virtual ~MessageTarget();
    MessageTarget(const MessageTarget&) = delete;
    MessageTarget& operator=(const MessageTarget&) = delete;

    // From the owner thread the handler runs at once; from another thread the call blocks
    // until the owner has handled the message.
    LRESULT SendMessage(uint32_t message, WPARAM wParam = 0, LPARAM lParam = 0);
    bool PostMessage(uint32_t message, WPARAM wParam = 0, LPARAM lParam = 0);
    // Delivers WM_TIMER with wParam = id every `intervalMs`; setting an id again restarts it.
    void SetTimer(uint32_t id, uint32_t intervalMs);
    void KillTimer(uint32_t id);

    MessageLoop& Loop() const { return loop_; }

    virtual LRESULT HandleMessage(uint32_t message, WPARAM wParam, LPARAM lParam) = 0;

private:
    MessageLoop& loop_;
};
