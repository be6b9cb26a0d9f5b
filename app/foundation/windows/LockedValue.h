#pragma once
// A value read and written whole under its own lock (sizes and frames that other threads read).

#include <mutex>

template <class T>
class LockedValue {
public:
    LockedValue() = default;
    explicit LockedValue(T value) : value_(value) {}
    T get() const {
        std::lock_guard guard(lock_);
        return value_;
    }
    void set(const T& value) {
        std::lock_guard guard(lock_);
        value_ = value;
    }

private:
    mutable std::mutex lock_;
    T value_{};
};
