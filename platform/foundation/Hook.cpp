/*
 * Keeps the process-wide registry of hooks: a list of names that only grows and a list of live
 * hooks told apart by address, both under one mutex. A hook's constructor adds to both; its
 * destructor drops just the live entry.
 */
#include "platform/foundation/Hook.h"

#include <mutex>

namespace hooks {
namespace {
std::mutex& namesLock() {
    // Never freed, so that hooks destroyed during exit still find it.
    static auto* lock = new std::mutex;
    return *lock;
}
std::vector<std::string>& allNames() {
    static auto* list = new std::vector<std::string>;
    return *list;
}
struct Tracked {
    std::string name;
    const void* hook;
    std::function<bool()> installed;
};
std::vector<Tracked>& tracked() {
    static auto* list = new std::vector<Tracked>;
    return *list;
}
}  // namespace

void track(const char* name, const void* hook, std::function<bool()> installed) {
    std::lock_guard lock(namesLock());
    tracked().push_back({name, hook, std::move(installed)});
}

void untrack(const void* hook) {
    std::lock_guard lock(namesLock());
    std::erase_if(tracked(), [hook](const Tracked& t) { return t.hook == hook; });
}

bool isInstalled(const std::string& name) {
    std::function<bool()> query;
    {
        std::lock_guard lock(namesLock());
        // The loop runs to the end, so among live hooks sharing a name the last tracked answers.
        for (const Tracked& t : tracked())
            if (t.name == name) query = t.installed;
    }
    return query && query();
}

std::vector<std::string> names() {
    std::lock_guard lock(namesLock());
    return allNames();
}

void record(const char* name) {
    std::lock_guard lock(namesLock());
    allNames().emplace_back(name);
}
}  // namespace hooks
