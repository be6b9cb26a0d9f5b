#pragma once
// One value (a hook, a shared object) that any thread may read while another replaces it.
// Readers get a copy; the replaced value is released after the lock is given up.

#include <mutex>
#include <utility>

template <class T>
class LockedSlot {
public:
    T get() const {
        std::lock_guard lk(lock_);
        return value_;
    }
    void set(T value) {
        std::unique_lock lk(lock_);
        std::swap(value_, value);
        lk.unlock();
    }

private:
    mutable std::mutex lock_;
    T value_{};
};
