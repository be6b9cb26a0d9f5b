#pragma once
// What the tests of receivers made on first use count and compare: the live receivers an
// object is the delegate of, and a snapshot's binary property list (byte-equal snapshots).

#include <algorithm>
#include <optional>

#include "app/control/receivers/KXNodeReceiver.h"
#include "platform/foundation/PropertyList.h"

namespace receivertest {
inline long receiversDelegatedTo(const Ref<Object>& owner) {
    const auto live = KXNodeReceiver::receiverRegistry()->lockCreateArrayCopyFromObjects();
    return long(std::count_if(live.begin(), live.end(), [&](const auto& r) { return r->delegate() == owner; }));
}

inline std::optional<Value::Data> binaryBytes(const Value& snap) {
    return plist::serialize(snap, plist::Format::Binary);
}
}  // namespace receivertest
