// Manual-reset, auto-reset and pulsed events across threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/Event.h"
#include "platform/Ticks.h"

namespace {

// Wait(0) only polls; a manual-reset event answers true to every poll after Set until Reset clears
// it.
TEST(Event, ManualResetStaysSetForEveryWaiter) {
    Event event(Event::Reset::Manual);
    EXPECT_FALSE(event.Wait(0));
    event.Set();
    EXPECT_TRUE(event.Wait(0));
    EXPECT_TRUE(event.Wait(0));
    event.Reset();
    EXPECT_FALSE(event.Wait(0));
}

TEST(Event, AutoResetReleasesOneWaiterPerSet) {
    // Passing true starts the event set, and the first successful Wait consumes that state.
    Event event(Event::Reset::Auto, true);
    EXPECT_TRUE(event.Wait(0));
    EXPECT_FALSE(event.Wait(0));
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            if (event.Wait(20000)) {
                ++released;
            }
        });
    }
    // After each Set, the loop waits until exactly i+1 waiters have returned before setting again,
    // so each Set is seen to release one waiter.
    for (int i = 0; i < 3; ++i) {
        event.Set();
        while (released.load() != i + 1) {
            std::this_thread::yield();
        }
    }
    for (auto& waiter : waiters) {
        waiter.join();
    }
    EXPECT_EQ(released.load(), 3);
    // All three sets were consumed by waiters, so none is left over.
    EXPECT_FALSE(event.Wait(0));
}

TEST(Event, PulseWakesPresentWaitersAndLeavesTheEventUnset) {
    Event event(Event::Reset::Manual);
    std::atomic<bool> woken{false};
    std::thread waiter([&] { woken = event.Wait(20000); });
    // Pulse until the waiter has taken one: a pulse before it waits is rightly lost.
    while (!woken.load()) {
        event.Pulse();
        std::this_thread::yield();
    }
    waiter.join();
    EXPECT_FALSE(event.Wait(0));
}

TEST(Event, WaitTimesOut) {
    Event event(Event::Reset::Auto);
    uint32_t start = GetTickCount();
    EXPECT_FALSE(event.Wait(30));
    // Allowing 29 rather than 30 leaves room for one tick of rounding in GetTickCount.
    EXPECT_GE(GetTickCount() - start, 29u);
}

}  // namespace
