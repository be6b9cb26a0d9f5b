/*
 * Keeps a process-wide map from class name to superclass name, factory and catalogue data, and
 * answers creation and hierarchy queries from it. Superclasses are linked by name only, so classes
 * can register in any order and chains are resolved at query time. A shared mutex lets readers run
 * together while registration has it alone. The larger queries are built from smaller ones that
 * lock for themselves, so they must not hold the lock while calling them.
 */
#include "platform/foundation/ClassRegistry.h"

#include <algorithm>

ClassRegistry& ClassRegistry::shared() {
    // Created on first call, so a registration in any source file can run before this one's own
    // statics are set up.
    static ClassRegistry* registry = new ClassRegistry;  // never destroyed: used by static registrations
    return *registry;
}

void ClassRegistry::registerClass(const std::string& name, const std::string& superName, Factory factory, Kind kind) {
    Entry entry{superName, std::move(factory), kind.storedNumber, kind.rank, nullptr};
    // The detail is moved into shared storage before the lock is taken, which keeps the exclusive
    // section down to the map write.
    if (kind.detail.has_value()) entry.detail = std::make_shared<const std::any>(std::move(kind.detail));
    std::unique_lock guard(lock_);
    classes_[name] = std::move(entry);
}

bool ClassRegistry::hasClass(const std::string& name) const {
    std::shared_lock guard(lock_);
    return classes_.count(name) != 0;
}

bool ClassRegistry::canCreate(const std::string& name) const {
    std::shared_lock guard(lock_);
    auto it = classes_.find(name);
    return it != classes_.end() && it->second.factory != nullptr;
}

Ref<Object> ClassRegistry::create(const std::string& name) const {
    Factory factory;
    {
        std::shared_lock guard(lock_);
        auto it = classes_.find(name);
        if (it == classes_.end() || !it->second.factory) return nullptr;
        // Copied so that it runs after the lock is released: a factory may then use the registry
        // itself, and a replacement of the class can't destroy it mid-call.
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
    // If A names an unregistered B as its superclass, the chain is A, B, so isSubclassOf(A, B)
    // holds. An unknown starting name leaves the chain empty.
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
        // Only the names are gathered under the lock. isSubclassOf() locks again, and a thread
        // must not take a std::shared_mutex it already holds.
        std::shared_lock guard(lock_);
        for (const auto& [name, entry] : classes_) names.push_back(name);
    }
    std::vector<std::string> out;
    for (const auto& n : names)
        if (n != base && isSubclassOf(n, base)) out.push_back(n);
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> ClassRegistry::kindsOf(const std::string& base) const {
    std::vector<std::string> names = subclassesOf(base);
    std::vector<std::pair<int32_t, std::string>> ranked;
    {
        std::shared_lock guard(lock_);
        for (auto& n : names) {
            auto it = classes_.find(n);
            ranked.emplace_back(it == classes_.end() ? 0 : it->second.rank, std::move(n));
        }
    }
    // Pairs sort by rank and then by name: (10, "B"), (5, "Z"), (10, "A") come out as Z, A, B.
    std::sort(ranked.begin(), ranked.end());
    std::vector<std::string> out;
    out.reserve(ranked.size());
    for (auto& [rank, n] : ranked) out.push_back(std::move(n));
    return out;
}

std::optional<int64_t> ClassRegistry::storedNumberOf(const std::string& name) const {
    std::shared_lock guard(lock_);
    auto it = classes_.find(name);
    return it == classes_.end() ? std::nullopt : it->second.storedNumber;
}

std::string ClassRegistry::classForStoredNumber(const std::string& base, int64_t number) const {
    // A class without a stored number gives an empty optional, which equals no number. The base is
    // tried first; if several kinds share a number, the first in kindsOf() order wins.
    if (storedNumberOf(base) == number) return base;
    for (const auto& n : kindsOf(base))
        if (storedNumberOf(n) == number) return n;
    return "";
}

std::shared_ptr<const std::any> ClassRegistry::heldDetail(const std::string& name) const {
    std::shared_lock guard(lock_);
    auto it = classes_.find(name);
    // Hands out shared ownership, so the description stays valid after the lock is released, even
    // if the class is registered anew.
    return it == classes_.end() ? nullptr : it->second.detail;
}
