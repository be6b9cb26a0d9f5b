#include "app/foundation/chains/KXNSNibCache.h"

#include "platform/basics/MutLockDict.h"
#include "platform/foundation/Value.h"
#include "platform/ui/InterfaceRegistry.h"

namespace {
// Names of the interfaces found so far (never emptied). Two threads that miss at once may
// both store; either entry is valid.
MutLockDict<Value>& nibCacheDict() {
    static Ref<MutLockDict<Value>> dict = MutLockDict<Value>::make();
    return *dict;
}

bool cachedNib(const std::string& name) {
    auto& dict = nibCacheDict();
    if (dict.lockObjectForKey(name).toBool()) return true;
    if (!ui::InterfaceRegistry::shared().hasInterface(name)) return false;
    dict.lockSetObject(Value(true), name);
    return true;
}
}  // namespace

bool KXNSNibCache::hasNibNamed(const std::string& name) { return cachedNib(name); }

std::vector<Ref<Object>> KXNSNibCache::instantiateNibNamed(const std::string& name, const Ref<Object>& owner) {
    if (!cachedNib(name)) return {};
    return ui::InterfaceRegistry::shared().loadInterface(name, owner).value_or(std::vector<Ref<Object>>{});
}
