#pragma once
// Class-wide registries of live instances: zeroing-weak arrays that exist for the life of
// the process.

#include "platform/basics/MutNRLockArray.h"

namespace weakregistry {
// A new registry holding its members weakly (never freed: callers keep it in a static).
template <class T>
const Ref<MutNRLockArray<T>>* make() {
    auto array = MutNRLockArray<T>::make();
    array->setHoldrFlag(true);
    return new Ref<MutNRLockArray<T>>(array);
}

// Removes a member by identity (also while it is being torn down) and purges empty holders.
template <class T, class P>
void leave(const Ref<MutNRLockArray<T>>& array, const P* member) {
    array->wrlock();
    array->removeIdenticalPtr(member);
    array->purgeEmptyHolders();
    array->unlock();
}
}  // namespace weakregistry
