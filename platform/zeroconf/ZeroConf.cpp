/*
 * Keeps one zero-conf backend for the whole process and implements the in-process one that
 * replaces Avahi. The first sharedBackend() asks networkEnabled(), tries Avahi if allowed and
 * otherwise falls back; the result stays until shutDown(), so bind addresses must be set before
 * that first call. The in-process backend keeps announcements and browses in two lists under one
 * lock, and serviceFound() and serviceLost() play events to the matching handlers.
 */
#include "platform/zeroconf/ZeroConf.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/foundation/LockedValue.h"
#include "platform/foundation/Paths.h"
#include "platform/net/NetAddress.h"

namespace zeroconf {
uint64_t InProcessBackend::publish(const Service& service) {
    if (service.type.empty() || service.name.empty() || service.port == 0) return 0;
    std::lock_guard lk(lock_);
    // Announcements and browses share one counter that starts at 1, which leaves 0 free for
    // failure.
    published_.emplace_back(next_, service);
    return next_++;
}

void InProcessBackend::withdraw(uint64_t id) {
    std::lock_guard lk(lock_);
    std::erase_if(published_, [id](const auto& p) { return p.first == id; });
}

uint64_t InProcessBackend::browse(const std::string& type, FoundHandler found, LostHandler lost) {
    if (type.empty()) return 0;
    std::lock_guard lk(lock_);
    browses_.push_back({next_, type, std::move(found), std::move(lost)});
    return next_++;
}

void InProcessBackend::stopBrowsing(uint64_t id) {
    std::lock_guard lk(lock_);
    std::erase_if(browses_, [id](const Browse& b) { return b.id == id; });
}

std::vector<Service> InProcessBackend::published() const {
    std::lock_guard lk(lock_);
    std::vector<Service> out;
    for (const auto& p : published_) out.push_back(p.second);
    return out;
}

void InProcessBackend::serviceFound(const Resolved& service) {
    // Copied under the lock and called without it: lock_ is not recursive, and a handler may
    // publish or browse itself.
    std::vector<FoundHandler> handlers;
    {
        std::lock_guard lk(lock_);
        for (const auto& b : browses_)
            if (b.type == service.type && b.found) handlers.push_back(b.found);
    }
    for (const auto& h : handlers) h(service);
}

void InProcessBackend::serviceLost(const std::string& type, const std::string& name) {
    std::vector<LostHandler> handlers;
    {
        std::lock_guard lk(lock_);
        for (const auto& b : browses_)
            if (b.type == type && b.lost) handlers.push_back(b.lost);
    }
    for (const auto& h : handlers) h(type, name);
}

namespace {
LockedValue<std::vector<uint32_t>>& bindAddresses() {
    // Never deleted, so it can still be used while static objects are destroyed at exit.
    static auto* v = new LockedValue<std::vector<uint32_t>>;
    return *v;
}
}  // namespace

void setBindAddresses(std::vector<uint32_t> addresses) { bindAddresses().set(std::move(addresses)); }

bool networkEnabled() {
    if (paths::underTest()) return false;
    const char* flag = std::getenv("JEXO_ZEROCONF");
    // Just the exact text 0 switches zero-conf off; an empty value or "false" does not.
    if (flag && std::strcmp(flag, "0") == 0) return false;
    if (net::loopbackOnly()) return false;
    const auto bound = bindAddresses().get();
    // all_of() is true for an empty list, so that is tested first: with no address told, the
    // network stays allowed.
    return bound.empty() || !std::all_of(bound.begin(), bound.end(), net::isLoopback);
}

namespace {
std::mutex& sharedLock() {
    static auto* m = new std::mutex;
    return *m;
}
std::shared_ptr<Backend>& sharedSlot() {
    static auto* s = new std::shared_ptr<Backend>;
    return *s;
}
}  // namespace

std::shared_ptr<Backend> sharedBackend() {
    std::lock_guard lk(sharedLock());
    auto& slot = sharedSlot();
    if (!slot) {
        if (networkEnabled()) slot = makeAvahiBackend();
        // Also reached when Avahi could not be started; the in-process backend then stays, and
        // Avahi is not tried again until after shutDown().
        if (!slot) slot = std::make_shared<InProcessBackend>();
    }
    return slot;
}

std::shared_ptr<InProcessBackend> sharedInProcessBackend() {
    return std::dynamic_pointer_cast<InProcessBackend>(sharedBackend());
}

void shutDown() {
    std::shared_ptr<Backend> old;
    {
        std::lock_guard lk(sharedLock());
        // Moved out so that the lock is free when the backend ends: its destructor may wait for a
        // running handler, and that handler may call sharedBackend(). Other holders of the pointer
        // keep the old backend alive.
        old = std::move(sharedSlot());
        sharedSlot() = nullptr;
    }
    old.reset();  // the Avahi thread ends here, outside the lock
}
}  // namespace zeroconf
