#include "platform/foundation/ClassRegistry.h"

#include <algorithm>

ClassRegistry& ClassRegistry::shared() {
    static ClassRegistry* registry = new ClassRegistry;  // never destroyed: used by static registrations
    return *registry;
}

void ClassRegistry::registerClass(const std::string& name, const std::string& superName, Factory factory) {
    std::unique_lock guard(lock_);
    classes_[name] = Entry{superName, std::move(factory)};
}

bool ClassRegistry::hasClass(const std::string& name) const {
    std::shared_lock guard(lock_);
    return classes_.count(name) != 0;
}

Ref<Object> ClassRegistry::create(const std::string& name) const {
    Factory factory;
    {
        std::shared_lock guard(lock_);
        auto it = classes_.find(name);
        if (it == classes_.end() || !it->second.factory) return nullptr;
        factory = it->second.factory;
    }
    return factory();
}

std::vector<std::string> ClassRegistry::superclassChain(const std::string& name) const {
    std::shared_lock guard(lock_);
    std::vector<std::string> chain;
    std::string current = name;
    while (!current.empty()) {
        auto it = classes_.find(current);
        if (it == classes_.end()) break;
        if (std::find(chain.begin(), chain.end(), current) != chain.end()) break;  // cycle guard
        chain.push_back(current);
        current = it->second.superName;
    }
    if (!current.empty() && !chain.empty()) chain.push_back(current);  // unregistered root named as super
    return chain;
}

bool ClassRegistry::isSubclassOf(const std::string& name, const std::string& base) const {
    auto chain = superclassChain(name);
    return std::find(chain.begin(), chain.end(), base) != chain.end();
}

std::vector<std::string> ClassRegistry::subclassesOf(const std::string& base) const {
    std::vector<std::string> names;
    {
        std::shared_lock guard(lock_);
        for (const auto& [name, entry] : classes_) names.push_back(name);
    }
    std::vector<std::string> out;
    for (const auto& n : names)
        if (n != base && isSubclassOf(n, base)) out.push_back(n);
    std::sort(out.begin(), out.end());
    return out;
}
