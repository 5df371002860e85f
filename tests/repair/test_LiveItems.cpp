/*
 * Exercises the registry that lets callbacks reach a row only while it is live. Enter registers a
 * row. Use runs a function on it only while it is registered and reports whether it ran. Remove
 * unregisters the row and waits for any Use already running on it. The tests cover the
 * single-thread rules, removal blocking on a running callback, and several callback threads racing
 * against rows being removed and destroyed.
 */
#include "repair/LiveItems.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "TestRow.h"
#include "repair/IpaItemInfo.h"

namespace {

TEST(LiveItems, OnlyLiveRowsCanBeUsed) {
    LiveItems registry;
    TestRow row;
    auto touch = [](RepairItemView& item) { item.Record()->downloadsize = 1; };
    // A row never entered is refused, and Use reports false.
    EXPECT_FALSE(registry.Use(&row, touch));
    registry.Enter(&row);
    // Entering twice is allowed, and the single Remove below is enough to make the row unknown.
    registry.Enter(&row);
    EXPECT_TRUE(registry.Contains(&row));
    EXPECT_TRUE(registry.Use(&row, touch));
    registry.Remove(&row);
    EXPECT_FALSE(registry.Contains(&row));
    EXPECT_FALSE(registry.Use(&row, touch));
    registry.Remove(&row);  // a second removal is harmless
}

TEST(LiveItems, RemovalWaitsForTheCallbackUsingTheRow) {
    LiveItems registry;
    TestRow row;
    registry.Enter(&row);
    std::atomic<bool> inside{false}, release{false}, removed{false};
    // Holds a Use open until release is set, so the remover has a callback to wait for.
    std::thread callback([&] {
        registry.Use(&row, [&](RepairItemView&) {
            inside = true;
            while (!release) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    });
    while (!inside) {
        std::this_thread::yield();
    }
    std::thread remover([&] {
        registry.Remove(&row);
        removed = true;
    });
    // 50 ms gives Remove time to return if it did not wait. removed still being false shows it is
    // blocked.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(removed);
    // The row already counts as gone while Remove is waiting, so no new Use can start on it.
    EXPECT_FALSE(registry.Contains(&row));  // no new callback reaches it meanwhile
    release = true;
    callback.join();
    remover.join();
    EXPECT_TRUE(removed);
}

// Download callbacks on several threads keep touching rows while the owner removes and
// destroys them one by one: no callback may reach a destroyed row (ASan and TSan watch).
TEST(LiveItems, CallbacksNeverReachDestroyedRows) {
    LiveItems registry;
    std::vector<std::unique_ptr<TestRow>> rows;
    for (int i = 0; i < 64; ++i) {
        rows.push_back(std::make_unique<TestRow>());
        registry.Enter(rows.back().get());
    }
    std::vector<RepairItemView*> addresses;
    for (auto& row : rows) {
        addresses.push_back(row.get());
    }
    std::atomic<bool> stop{false};
    std::vector<std::thread> callbacks;
    for (int t = 0; t < 3; ++t) {
        callbacks.emplace_back([&, t] {
            while (!stop) {
                // Thread t visits rows t, t+2, t+4 and so on. Threads 0 and 2 both walk the even
                // rows, so two callbacks can hit one row at once, while thread 1 takes the odd
                // rows.
                for (size_t i = t; i < addresses.size(); i += 2) {
                    registry.Use(addresses[i], [](RepairItemView& item) {
                        item.Record()->downloadsize = item.Record()->downloadsize + 1;
                    });
                }
            }
        });
    }
    for (auto& row : rows) {
        // Remove comes before reset, so a row is destroyed only after every callback using it has
        // finished.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        registry.Remove(row.get());
        row.reset();
    }
    stop = true;
    for (auto& thread : callbacks) {
        thread.join();
    }
}

}  // namespace
