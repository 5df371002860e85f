// An atomic field for records that are copied as values: a copy takes a snapshot of the value.
// Used for the few fields of a record that another thread writes while the owner reads them.
#pragma once

#include <atomic>

template <typename T>
class CopyableAtomic {
public:
    CopyableAtomic(T value = T{}) : value_(value) {}
    CopyableAtomic(const CopyableAtomic& other) : value_(other.Load()) {}
    CopyableAtomic& operator=(const CopyableAtomic& other) {
        value_.store(other.Load());
        return *this;
    }
    CopyableAtomic& operator=(T value) {
        value_.store(value);
        return *this;
    }

    T Load() const { return value_.load(); }
    operator T() const { return Load(); }

private:
    std::atomic<T> value_;
};
