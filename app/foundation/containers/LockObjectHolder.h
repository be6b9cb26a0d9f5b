#pragma once
// A one-object holder with its own read/write lock: lock... operations take it themselves,
// rdlock()/wrlock()/unlock() let a caller combine several steps. Not recursive.

#include "platform/basics/ObjectHolder.h"
#include "platform/basics/RWLock.h"

class LockObjectHolder : public ObjectHolder {
public:
    static Ref<LockObjectHolder> make();
    // A holder of obj held strongly; nullptr (and a logged line) for no object.
    static Ref<LockObjectHolder> initWithObject(const Ref<Object>& obj);
    static Ref<LockObjectHolder> createWithObject(const Ref<Object>& obj) { return initWithObject(obj); }
    ~LockObjectHolder() override;

    void lockSetObject(const Ref<Object>& obj);
    // Holds obj as a zeroing weak reference.
    void lockSetHoldRObject(const Ref<Object>& obj);
    // nullptr once a weakly held object is gone.
    Ref<Object> lockObject() const;

    void rdlock() const { objectLock_.rdlock(); }
    void wrlock() const { objectLock_.wrlock(); }
    void unlock() const { objectLock_.unlock(); }

protected:
    LockObjectHolder() = default;
    friend struct ::ObjectFactory;

private:
    mutable RWLock objectLock_;
};
