#pragma once
// Strong references taken under a lock, released when the keeper goes. A reference locked
// from a weak entry can become the last one while the lock is held (its other owners let go on
// another thread); released there, the object's teardown would run inside the lock and take it
// again. Declare the keeper before the lock guard, take every strong reference through it, and
// the releases happen after the unlock:
//
//   ReleaseAfterUnlock later;
//   std::lock_guard guard(lock_);
//   for (const auto& w : list_)
//       if (auto item = later.lock(w); item && item->matches(x)) ...

#include <memory>
#include <vector>

class ReleaseAfterUnlock {
public:
    ReleaseAfterUnlock() = default;
    ReleaseAfterUnlock(const ReleaseAfterUnlock&) = delete;
    ReleaseAfterUnlock& operator=(const ReleaseAfterUnlock&) = delete;

    // The object of a weak reference (nullptr when gone), kept until this keeper goes.
    template <class T>
    std::shared_ptr<T> lock(const std::weak_ptr<T>& weak) {
        std::shared_ptr<T> strong = weak.lock();
        if (strong) kept_.push_back(strong);
        return strong;
    }
    // Keeps a strong reference the caller is about to drop while it holds the lock.
    template <class T>
    void keep(std::shared_ptr<T> strong) {
        if (strong) kept_.push_back(std::move(strong));
    }
    void reserve(size_t n) { kept_.reserve(n); }

private:
    std::vector<std::shared_ptr<const void>> kept_;
};
