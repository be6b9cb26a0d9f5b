#pragma once
// A list edited on control threads and read on real-time threads: every edit publishes a new
// immutable snapshot, swapped atomically, so a reader takes the current one without locking or
// allocating (and a list replaced meanwhile stays alive until the reader lets it go).

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

template <class T>
class KXAudioSnapshotList {
public:
    using Snapshot = std::vector<std::shared_ptr<T>>;

    KXAudioSnapshotList() : current_(std::make_shared<const Snapshot>()) {}

    std::shared_ptr<const Snapshot> snapshot() const { return current_.load(std::memory_order_acquire); }
    size_t count() const { return snapshot()->size(); }
    bool contains(const std::shared_ptr<T>& item) const {
        auto s = snapshot();
        return std::find(s->begin(), s->end(), item) != s->end();
    }
    // Appends unless present; answers whether it was added.
    bool add(const std::shared_ptr<T>& item) {
        std::lock_guard guard(editLock_);
        auto s = snapshot();
        if (!item || std::find(s->begin(), s->end(), item) != s->end()) return false;
        auto next = std::make_shared<Snapshot>(*s);
        next->push_back(item);
        current_.store(std::move(next), std::memory_order_release);
        return true;
    }
    bool remove(const std::shared_ptr<T>& item) {
        std::lock_guard guard(editLock_);
        auto s = snapshot();
        auto next = std::make_shared<Snapshot>(*s);
        size_t n = std::erase(*next, item);
        if (n) current_.store(std::move(next), std::memory_order_release);
        return n > 0;
    }
    Snapshot takeAll() {
        std::lock_guard guard(editLock_);
        Snapshot all = *snapshot();
        current_.store(std::make_shared<const Snapshot>(), std::memory_order_release);
        return all;
    }

private:
    std::mutex editLock_;  // edits only
    std::atomic<std::shared_ptr<const Snapshot>> current_;
};
