#include "app/control/mirror/OSCQueryServerLookup.h"

#include "app/control/support/LockedSlot.h"

namespace oscqueryservers {
namespace {
LockedSlot<Finder>& finderSlot() {
    static LockedSlot<Finder> slot;
    return slot;
}
}  // namespace

void setFinder(Finder finder) { finderSlot().set(std::move(finder)); }

Ref<J5OSCQueryServerProtocol> findServerWithFullName(const std::string& fullName) {
    Finder finder = finderSlot().get();
    return finder ? finder(fullName) : nullptr;
}
}  // namespace oscqueryservers
