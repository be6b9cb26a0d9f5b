#pragma once
// Class-wide registries of live instances: arrays holding their members as zeroing weak
// references, alive for the whole process.

#include <type_traits>

#include "platform/basics/MutNRLockArray.h"

namespace weakregistry {
// A new registry holding its members weakly. It is never freed (callers keep it in a
// function-local static), so members may still leave it while other statics go at exit.
template <class T>
const Ref<MutNRLockArray<T>>* make() {
    auto array = MutNRLockArray<T>::make();
    array->setHoldrFlag(true);
    array->setFindsHoldersByMember(true);
    return new Ref<MutNRLockArray<T>>(array);
}

// Removes a member by identity (also while it is being torn down) and purges the holders of
// members that are gone (MutNRLockArray::leave).
template <class T, class P>
void leave(const Ref<MutNRLockArray<T>>& registry, const P* member) {
    const Object* object = nullptr;
    if constexpr (std::is_convertible_v<const P*, const Object*>)
        object = member;
    else
        object = dynamic_cast<const Object*>(member);
    registry->writeLocked([&] { registry->leave(object); });
}
}  // namespace weakregistry
