#pragma once
// One value (a size, a hook, a shared object) that any thread may read while another replaces
// it. get() hands out a copy; the value set() replaces is released after the lock is given up,
// so its destructor may use the same slot.

#include <mutex>
#include <utility>

template <class T>
class LockedValue {
public:
    LockedValue() = default;
    explicit LockedValue(T value) : value_(std::move(value)) {}
    LockedValue(const LockedValue&) = delete;
    LockedValue& operator=(const LockedValue&) = delete;

    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(T value) {
        {
            std::lock_guard lock(mutex_);
            std::swap(value_, value);
        }
        // value, the replaced one, goes here.
    }
    // Stores value and answers the one it replaced.
    T exchange(T value) {
        std::lock_guard lock(mutex_);
        std::swap(value_, value);
        return value;
    }
    // Stores make() unless the slot holds a value already; make runs under the lock, so two
    // threads never both make one.
    template <class Make>
    requires requires(const T& v) { static_cast<bool>(v); }
    void setIfEmpty(Make make) {
        std::lock_guard lock(mutex_);
        if (!value_) value_ = make();
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};
