// What the repair pipeline needs of the list row that shows a record: the record it owns, the
// lock that keeps it alive while a download callback uses it, and the drawing of its state.
#pragma once

#include <cstdint>
#include <mutex>

struct IpaItemInfo;

class RepairItemView {
public:
    virtual ~RepairItemView() = default;

    // The record the row owns (its tag); null once the row is being destroyed.
    virtual IpaItemInfo* Record() const = 0;
    virtual std::mutex& ItemLock() = 0;

    // Shows step state `state` (which the caller has also written to the record) and redraws
    // the row; the state decides whether its check box can be ticked.
    virtual void ShowStep(int32_t state) = 0;
    // Sets the percentage shown while the device side runs; the next ShowStep draws it.
    virtual void SetRepairPercent(int32_t percent) = 0;
    virtual bool IsChecked() const = 0;
    virtual void SetChecked(bool checked) = 0;
};
