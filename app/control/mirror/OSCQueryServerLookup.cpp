#include "app/control/mirror/OSCQueryServerLookup.h"

#include "platform/foundation/LockedValue.h"

namespace oscqueryservers {
namespace {
LockedValue<Finder>& finderSlot() {
    static LockedValue<Finder> slot;
    return slot;
}
}  // namespace

void setFinder(Finder finder) { finderSlot().set(std::move(finder)); }

Ref<J5OSCQueryServerProtocol> findServerWithFullName(const std::string& fullName) {
    Finder finder = finderSlot().get();
    return finder ? finder(fullName) : nullptr;
}
}  // namespace oscqueryservers
