// A list row without a window: it owns a record and the lock that callbacks take, and draws
// nothing.
#pragma once

#include <memory>
#include <mutex>

#include "repair/IpaItemInfo.h"
#include "repair/RepairItemView.h"

class TestRow : public RepairItemView {
public:
    // `window` receives the messages about the row.
    explicit TestRow(MessageTarget* window = nullptr) { record_->ownerwnd = window; }

    IpaItemInfo* Record() const override { return record_.get(); }
    std::mutex& ItemLock() override { return lock_; }
    void ShowStep(int32_t) override {}
    void SetRepairPercent(int32_t) override {}
    bool IsChecked() const override { return false; }
    void SetChecked(bool) override {}

    // What a row being destroyed looks like.
    void DropRecord() { record_.reset(); }

private:
    std::unique_ptr<IpaItemInfo> record_ = std::make_unique<IpaItemInfo>();
    std::mutex lock_;
};
