#pragma once
// What a loopback output was sent, in order, readable from any thread.

#include <mutex>
#include <vector>

template <class T>
class LoopbackRecord {
public:
    void add(const T& item) {
        std::lock_guard lk(lock_);
        items_.push_back(item);
    }
    std::vector<T> items() const {
        std::lock_guard lk(lock_);
        return items_;
    }
    void clear() {
        std::lock_guard lk(lock_);
        items_.clear();
    }

private:
    mutable std::mutex lock_;
    std::vector<T> items_;
};
