#include "app/foundation/containers/LockObjectHolder.h"

#include <mutex>
#include <shared_mutex>

#include "platform/foundation/Log.h"

Ref<LockObjectHolder> LockObjectHolder::make() { return makeObject<LockObjectHolder>(); }

Ref<LockObjectHolder> LockObjectHolder::initWithObject(const Ref<Object>& obj) {
    if (!obj) {
        KXLog("\t\terr: %s - BAIL", "-[LockObjectHolder initWithObject:]");
        return nullptr;
    }
    auto holder = make();
    holder->setDeleted(false);
    holder->setObject(obj);
    return holder;
}

LockObjectHolder::~LockObjectHolder() { setDeleted(true); }

// The object given up is released after the lock, so its teardown may use this holder.
void LockObjectHolder::lockSetObject(const Ref<Object>& obj) {
    Ref<Object> old;
    std::unique_lock guard(objectLock_);
    old = object();
    setObject(obj);
}

void LockObjectHolder::lockSetHoldRObject(const Ref<Object>& obj) {
    Ref<Object> old;
    std::unique_lock guard(objectLock_);
    old = object();
    setHoldRObject(obj);
}

Ref<Object> LockObjectHolder::lockObject() const {
    std::shared_lock guard(objectLock_);
    return object();
}
