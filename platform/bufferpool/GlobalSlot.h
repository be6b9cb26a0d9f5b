#pragma once
// A process-wide object slot readable and writable from any thread (the global pool, copier and
// the scenes' common back-end contexts). The replaced object is released outside the lock.

#include <mutex>

#include "platform/foundation/Object.h"

template <class T>
class GlobalSlot {
public:
    Ref<T> get() const {
        std::lock_guard lock(mutex_);
        return object_;
    }
    void set(const Ref<T>& object) {
        Ref<T> old = object;
        std::lock_guard lock(mutex_);
        old.swap(object_);
    }
    // Stores make() unless the slot holds an object already.
    template <class Make>
    void setIfEmpty(Make make) {
        std::lock_guard lock(mutex_);
        if (!object_) object_ = make();
    }

private:
    mutable std::mutex mutex_;
    Ref<T> object_;
};
