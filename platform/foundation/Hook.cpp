#include "platform/foundation/Hook.h"

#include <mutex>

namespace hooks {
namespace {
std::mutex& namesLock() {
    static auto* lock = new std::mutex;
    return *lock;
}
std::vector<std::string>& allNames() {
    static auto* list = new std::vector<std::string>;
    return *list;
}
}  // namespace

std::vector<std::string> names() {
    std::lock_guard lock(namesLock());
    return allNames();
}

void record(const char* name) {
    std::lock_guard lock(namesLock());
    allNames().emplace_back(name);
}
}  // namespace hooks
