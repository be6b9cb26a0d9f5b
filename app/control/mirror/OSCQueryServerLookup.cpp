#include "app/control/mirror/OSCQueryServerLookup.h"

#include "platform/foundation/Hook.h"

namespace oscqueryservers {
namespace {
Hook<Ref<J5OSCQueryServerProtocol>(const std::string&)> finder("oscqueryservers::finder");
}  // namespace

void setFinder(Finder fn) { finder.install(std::move(fn)); }

Ref<J5OSCQueryServerProtocol> findServerWithFullName(const std::string& fullName) { return finder(fullName); }
}  // namespace oscqueryservers
