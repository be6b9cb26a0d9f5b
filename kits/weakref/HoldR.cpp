/*
 * Guards a weak pointer with a mutex: writers replace it and readers turn it into a strong
 * reference under the same lock, so neither sees it half changed.
 */
#include "kits/weakref/HoldR.h"

extern "C" {
const double HoldRVersionNumber = 1.0;
const unsigned char HoldRVersionString[] = "@(#)PROGRAM:HoldR  PROJECT:JEXO-1\n";
}

Ref<HoldRef> HoldRef::make() { return makeObject<HoldRef>(); }

Ref<HoldRef> HoldRef::initWithObject(const Ref<Object>& obj) {
    auto ref = make();
    ref->setObject(obj);
    return ref;
}

Ref<Object> HoldRef::object() const {
    std::lock_guard guard(lock_);
    return object_.lock();
}

void HoldRef::setObject(const Ref<Object>& obj) {
    std::lock_guard guard(lock_);
    object_ = obj;
}

std::string HoldRef::description() const {
    // Takes one strong reference first, so the object cannot go away between the null test and the
    // call.
    auto obj = object();
    return "<HoldRef: " + (obj ? obj->description() : std::string("nil")) + ">";
}
