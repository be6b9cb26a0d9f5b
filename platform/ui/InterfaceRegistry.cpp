/*
 * Maps names to builder functions and runs them on request. Registration may happen while static
 * objects are still being set up, so the one shared registry is made at its first use. The lock
 * guards the map alone; builders and awakeFromNib run outside it.
 */
#include "platform/ui/InterfaceRegistry.h"

#include <algorithm>

#include "platform/foundation/Log.h"

namespace ui {
InterfaceRegistry& InterfaceRegistry::shared() {
    // Allocated and not deleted, so it also outlives the destructors of static objects at exit.
    static InterfaceRegistry* registry = new InterfaceRegistry;  // used by load-time registrations
    return *registry;
}

void InterfaceRegistry::registerInterface(const std::string& name, Builder builder) {
    std::lock_guard<std::mutex> guard(lock_);
    builders_[name] = std::move(builder);
}

bool InterfaceRegistry::hasInterface(const std::string& name) const {
    std::lock_guard<std::mutex> guard(lock_);
    return builders_.count(name) > 0;
}

std::vector<std::string> InterfaceRegistry::interfaceNames() const {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::string> names;
    for (const auto& entry : builders_) names.push_back(entry.first);
    // The map has no order of its own; sorting makes the answer repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::vector<Ref<Object>>> InterfaceRegistry::loadInterface(const std::string& name,
                                                                         const Ref<Object>& owner) {
    Builder builder;
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto it = builders_.find(name);
        // Copied out so that it can run unlocked: a builder that loads a nested interface comes
        // back to this mutex, which cannot be locked twice by one thread.
        if (it != builders_.end()) builder = it->second;
    }
    // An empty function registered under the name ends here too.
    if (!builder) {
        KXLog("err: no interface named %s", name.c_str());
        return std::nullopt;
    }
    std::vector<Ref<Object>> objects = builder(owner);
    for (const Ref<Object>& o : objects)
        if (auto* a = dynamic_cast<InterfaceAwakable*>(o.get())) a->awakeFromNib();
    // An owner that is also among the top-level objects has been called in the loop above; the
    // check keeps it from a second call.
    bool ownerListed = std::any_of(objects.begin(), objects.end(), [&](const Ref<Object>& o) { return o == owner; });
    if (!ownerListed)
        if (auto* a = dynamic_cast<InterfaceAwakable*>(owner.get())) a->awakeFromNib();
    return objects;
}
}  // namespace ui
