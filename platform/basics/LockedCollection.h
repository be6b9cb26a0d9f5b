#pragma once
// Common part of the lock-guarded containers: one read/write lock, taken by rdlock / wrlock
// and released by unlock, and a member count readable without the lock.
//
// Operations named lock... take the lock themselves (read for queries, write for edits);
// plain operations expect the caller to hold it. The lock is not recursive: calling a
// lock... operation while the same thread holds the lock deadlocks.

#include <atomic>
#include <cstddef>
#include <memory>
#include <type_traits>

#include "platform/basics/RWLock.h"
#include "platform/foundation/Object.h"

class LockedCollection : public Object {
public:
    void rdlock() const { lock_.rdlock(); }
    void wrlock() const { lock_.wrlock(); }
    bool tryRdLock() const { return lock_.tryRdLock(); }
    // Releases the lock; after a write lock it also refreshes count(), so edits made directly
    // on the inner container show there too.
    void unlock() const {
        if (lock_.heldForWritingByCurrentThread()) syncCount();
        lock_.unlock();
    }

    // The member count, read without the lock (it may trail an edit in progress).
    size_t count() const { return count_.load(std::memory_order_acquire); }
    size_t lockCount() const {
        rdlock();
        size_t n = storedCount();
        unlock();
        return n;
    }

    // Runs fn under the read or the write lock and answers its result.
    template <class Fn>
    auto readLocked(Fn&& fn) const {
        rdlock();
        Unlocker guard{this};
        return fn();
    }
    template <class Fn>
    auto writeLocked(Fn&& fn) const {
        wrlock();
        Unlocker guard{this};
        return fn();
    }

protected:
    LockedCollection() = default;
    virtual size_t storedCount() const = 0;
    void syncCount() const { count_.store(storedCount(), std::memory_order_release); }

private:
    struct Unlocker {
        const LockedCollection* collection;
        ~Unlocker() { collection->unlock(); }
    };
    mutable RWLock lock_;
    mutable std::atomic<size_t> count_{0};
};

namespace basics {
// The element pointer of p as seen through T, for identity comparisons: an upcast where U
// derives from T, otherwise a dynamic cast (nullptr when p is not a T).
template <class T, class U>
const T* elementPtr(const U* p) {
    if constexpr (std::is_convertible_v<const U*, const T*>) {
        return p;
    } else {
        static_assert(std::is_polymorphic_v<U> && std::is_polymorphic_v<T>,
                      "identity lookup needs related or polymorphic types");
        return dynamic_cast<const T*>(p);
    }
}

// Ref<U> as Ref<Object> (a cross cast when U is an interface not derived from Object).
template <class U>
Ref<Object> asObject(const Ref<U>& p) {
    if constexpr (std::is_convertible_v<U*, Object*>) {
        return p;
    } else {
        return std::dynamic_pointer_cast<Object>(p);
    }
}

// Ref<Object> back to Ref<T>: a static cast where one is valid, otherwise a dynamic cast.
// Use only where the object is known to be a T (the NR containers store only Ts).
template <class T>
Ref<T> fromObject(const Ref<Object>& p) {
    if constexpr (requires(Object * o) { static_cast<T*>(o); }) {
        return std::static_pointer_cast<T>(p);
    } else {
        return std::dynamic_pointer_cast<T>(p);
    }
}

// Whether a comparator result means "a orders before b": a bool, or a three-way result
// where negative means ascending (as an ordering result of -1 / 0 / 1).
template <class R>
bool orderedBefore(const R& r) {
    if constexpr (std::is_same_v<R, bool>) {
        return r;
    } else {
        return r < 0;
    }
}
}  // namespace basics
