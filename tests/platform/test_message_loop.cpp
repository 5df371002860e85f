// Message plumbing: cross-thread sends, post order, timers, nested loops.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/MessageLoop.h"

namespace {

// These are private message numbers above WM_USER, chosen so they do not overlap system messages.
constexpr uint32_t UM_TEST = WM_USER + 1;
constexpr uint32_t UM_NESTED = WM_USER + 2;

// Records what it handled (on the owner thread only) and answers wParam * 2.
class RecordingTarget : public MessageTarget {
public:
    using MessageTarget::MessageTarget;
    // Asserts that every message, sent or posted, is handled on the loop's owner thread, and
    // answers double the wParam; for example, 21 gives 42.
    LRESULT HandleMessage(uint32_t message, WPARAM wParam, LPARAM lParam) override {
        EXPECT_TRUE(Loop().IsOwnerThread());
        handled.push_back({message, wParam, lParam});
        count.fetch_add(1);
        if (onMessage) {
            onMessage(message, wParam);
        }
        return static_cast<LRESULT>(wParam * 2);
    }
    struct Entry {
        uint32_t message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Entry> handled;
    std::atomic<int> count{0};
    // This optional hook runs after the message is recorded and counted, so it sees the updated
    // count.
    std::function<void(uint32_t, WPARAM)> onMessage;
};

TEST(MessageLoop, SendFromAnotherThreadBlocksUntilHandled) {
    MessageLoop loop;
    RecordingTarget target(loop);
    std::atomic<bool> returned{false};
    LRESULT result = 0;
    std::thread sender([&] {
        result = target.SendMessage(UM_TEST, 21, 0);
        returned = true;
    });
    // Nothing is handled until the owner dispatches, so the sender must still be waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned.load());
    EXPECT_TRUE(loop.RunUntil([&] { return returned.load(); }, 10000));
    sender.join();
    EXPECT_EQ(result, 42);
    ASSERT_EQ(target.handled.size(), 1u);
}

TEST(MessageLoop, SendOnTheOwnerThreadCallsDirectly) {
    MessageLoop loop;
    RecordingTarget target(loop);
    // On the owner thread the send is handled at once without running the loop: 5 returns 10.
    EXPECT_EQ(target.SendMessage(UM_TEST, 5), 10);
    EXPECT_EQ(target.handled.size(), 1u);
}

TEST(MessageLoop, PostsArriveInOrderAmongSends) {
    MessageLoop loop;
    RecordingTarget target(loop);
    for (WPARAM i = 1; i <= 5; ++i) {
        target.PostMessage(UM_TEST, i);
    }
    // A cross-thread send lands at some point among the five posts; only the posts' relative order
    // is checked.
    std::thread sender([&] { target.SendMessage(UM_TEST, 100); });
    EXPECT_TRUE(loop.RunUntil([&] { return target.count.load() == 6; }, 10000));
    sender.join();
    std::vector<WPARAM> posts;
    for (const auto& entry : target.handled) {
        if (entry.wParam != 100) {
            posts.push_back(entry.wParam);
        }
    }
    EXPECT_EQ(posts, (std::vector<WPARAM>{1, 2, 3, 4, 5}));
}

TEST(MessageLoop, TimersRepeatUntilKilled) {
    MessageLoop loop;
    RecordingTarget target(loop);
    target.onMessage = [&](uint32_t message, WPARAM id) {
        // The hook runs after the count is incremented, so the timer is killed inside the handler
        // for its third tick, using the id that came back as wParam (300).
        if (message == WM_TIMER && target.count.load() == 3) {
            target.KillTimer(static_cast<uint32_t>(id));
        }
    };
    target.SetTimer(300, 10);
    EXPECT_TRUE(loop.RunUntil([&] { return target.count.load() == 3; }, 10000));
    // With a null predicate the loop runs for the full 60 ms, long enough for a live timer to fire
    // again; the count staying at 3 shows it was killed.
    loop.RunUntil(nullptr, 60);
    EXPECT_EQ(target.count.load(), 3);
    for (const auto& entry : target.handled) {
        EXPECT_EQ(entry.message, WM_TIMER);
        EXPECT_EQ(entry.wParam, 300u);
    }
}

TEST(MessageLoop, NestedLoopInsideAHandlerKeepsDispatching) {
    MessageLoop loop;
    RecordingTarget target(loop);
    std::atomic<bool> innerDone{false};
    std::thread worker;
    target.onMessage = [&](uint32_t message, WPARAM) {
        if (message != UM_NESTED) {
            return;
        }
        // A modal loop: another thread's send is served while the outer handler waits.
        worker = std::thread([&] {
            target.SendMessage(UM_TEST, 7);
            innerDone = true;
        });
        // This nested loop inside the handler keeps serving the worker's send while the outer
        // dispatch is still on the stack; the following Quit(3) then ends the outer Run with 3.
        loop.RunUntil([&] { return innerDone.load(); }, 10000);
        loop.Quit(3);
    };
    target.PostMessage(UM_NESTED);
    EXPECT_EQ(loop.Run(), 3);
    worker.join();
    EXPECT_TRUE(innerDone.load());
    ASSERT_EQ(target.handled.size(), 2u);
    EXPECT_EQ(target.handled[1].wParam, 7u);
}

TEST(MessageLoop, QuitFromAnotherThreadEndsRun) {
    MessageLoop loop;
    RecordingTarget target(loop);
    std::thread quitter;
    // Quit comes from a thread started inside the handler, so Run must wake for a quit that no
    // message delivers.
    target.onMessage = [&](uint32_t, WPARAM) { quitter = std::thread([&] { loop.Quit(9); }); };
    target.PostMessage(UM_TEST);
    EXPECT_EQ(loop.Run(), 9);
    quitter.join();
}

TEST(MessageLoop, DestroyedTargetReleasesWaitingSenders) {
    MessageLoop loop;
    auto target = std::make_unique<RecordingTarget>(loop);
    RecordingTarget* raw = target.get();
    std::atomic<LRESULT> result{-1};
    std::thread sender([&] { result = raw->SendMessage(UM_TEST, 1); });
    // The target is destroyed only once the send is queued, so the sender is already waiting; it
    // is released with 0 instead of an answer.
    while (!loop.HasPending()) {
        std::this_thread::yield();
    }
    target.reset();
    sender.join();
    EXPECT_EQ(result.load(), 0);
}

}  // namespace
