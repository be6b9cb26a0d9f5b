/*
 * Keeps the process's backend in a mutex-guarded slot filled on first request; use() replaces it
 * for later callers, and after use(nullptr) the next shared() makes a new one.
 */
#include "platform/wiimote/WiiBackend.h"

namespace wiikit {
namespace {
std::mutex& sharedLock() {
    static std::mutex lock;
    return lock;
}
std::shared_ptr<Backend>& sharedSlot() {
    static std::shared_ptr<Backend> slot;
    return slot;
}
}  // namespace

std::shared_ptr<Backend> Backend::shared() {
    std::lock_guard guard(sharedLock());
    if (!sharedSlot()) sharedSlot() = makeXWiimoteBackend();
    return sharedSlot();
}

void Backend::use(std::shared_ptr<Backend> backend) {
    std::lock_guard guard(sharedLock());
    sharedSlot() = std::move(backend);
}

}  // namespace wiikit
