#pragma once
// Lists of weak references to Objects that their members leave by hand, under the list's lock.

#include <memory>
#include <vector>

#include "platform/foundation/Object.h"

namespace weakrefs {
// Takes obj's entries out of list. Entries are compared by ownership record: obj is found also
// in its teardown (its references read expired then), never another object at a reused
// address, and no other member is locked or released, so a leave costs a compare an entry.
template <class T>
void erase(std::vector<std::weak_ptr<T>>& list, const Object* obj) {
    if (!obj) return;
    const std::weak_ptr<const Object> self = obj->weak_from_this();
    std::erase_if(list, [&](const std::weak_ptr<T>& w) { return !w.owner_before(self) && !self.owner_before(w); });
}
}  // namespace weakrefs
