/*
 * Keeps one object in strong_ or in weak_, with weakly_ saying which of the two counts and
 * address_ remembering the identity. The setters change all four under lock_, so a query, which
 * takes the same lock, sees a consistent state. A replaced strong reference is released after the
 * lock is given up.
 */
#include "platform/basics/ObjectHolder.h"

Ref<ObjectHolder> ObjectHolder::make() { return makeObject<ObjectHolder>(); }

Ref<ObjectHolder> ObjectHolder::initWithObject(const Ref<Object>& obj) {
    if (!obj) return nullptr;
    auto holder = make();
    holder->setObject(obj);
    return holder;
}

Ref<ObjectHolder> ObjectHolder::initWithHoldRObject(const Ref<Object>& obj) {
    auto holder = make();
    holder->setHoldRObject(obj);
    return holder;
}

void ObjectHolder::setObject(const Ref<Object>& obj) {
    Ref<Object> old;  // released outside the lock: its teardown may reach this holder
    std::lock_guard guard(lock_);
    old = std::move(strong_);
    strong_ = obj;
    weak_.reset();
    address_ = obj.get();
    weakly_ = false;
}

void ObjectHolder::setHoldRObject(const Ref<Object>& obj) {
    Ref<Object> old;
    std::lock_guard guard(lock_);
    old = std::move(strong_);
    weak_ = obj;
    address_ = obj.get();
    weakly_ = true;
}

Ref<Object> ObjectHolder::object() const {
    std::lock_guard guard(lock_);
    return weakly_ ? weak_.lock() : strong_;
}

bool ObjectHolder::isEmpty() const {
    std::lock_guard guard(lock_);
    return weakly_ ? weak_.expired() : strong_ == nullptr;
}

std::optional<const Object*> ObjectHolder::goneIdentity() const {
    std::lock_guard guard(lock_);
    if (weakly_ ? !weak_.expired() : strong_ != nullptr) return std::nullopt;
    // The address may belong to a destroyed object: compare it, but do not dereference it.
    return address_;
}

bool ObjectHolder::holdsWeakly() const {
    std::lock_guard guard(lock_);
    return weakly_;
}

bool ObjectHolder::holdsIdenticalPtr(const Object* ptr) const {
    // A cleared holder has a null address_, so without this test a null ptr would match one in
    // strong mode.
    if (!ptr) return false;
    std::lock_guard guard(lock_);
    if (address_ != ptr) return false;
    if (!weakly_) return true;
    // Same address and same ownership record: the object itself, possibly in teardown. A new
    // object that reuses the address of one that is gone has another record.
    auto other = ptr->weak_from_this();
    // Owner order compares control blocks, which still works once weak_ has expired and lock()
    // would give nullptr.
    return !weak_.owner_before(other) && !other.owner_before(weak_);
}

void ObjectHolder::prepareToBeDeleted() {
    if (objectDeleted()) return;
    setDeleted(true);
    Object::prepareToBeDeleted();
}

std::string ObjectHolder::description() const {
    // object() has given up lock_ before the object's description() runs, so that call may query
    // this holder.
    auto obj = object();
    return "<ObjectHolder: " + (obj ? obj->description() : std::string("nil")) + ">";
}
