#include "platform/gl/SurfaceRegistry.h"

#include <mutex>

#include "platform/gl/Surface.h"

namespace gl {

Ref<SurfaceRegistry> SurfaceRegistry::shared() {
    // Never destroyed: surfaces held by other statics unregister during process exit.
    static auto* registry = new Ref<SurfaceRegistry>(makeObject<SurfaceRegistry>());
    return *registry;
}

Ref<Surface> SurfaceRegistry::lookup(uint32_t surfaceID) const {
    if (surfaceID == 0) return nullptr;
    std::shared_lock lock(mutex_);
    auto it = surfaces_.find(surfaceID);
    return it == surfaces_.end() ? nullptr : it->second.lock();
}

size_t SurfaceRegistry::count() const {
    std::shared_lock lock(mutex_);
    return surfaces_.size();
}

uint32_t SurfaceRegistry::add(const Ref<Surface>& surface) {
    std::unique_lock lock(mutex_);
    // Skips 0 on wrap-around and any ID still taken.
    do {
        ++lastID_;
    } while (lastID_ == 0 || surfaces_.count(lastID_) != 0);
    surfaces_.emplace(lastID_, surface);
    return lastID_;
}

void SurfaceRegistry::remove(uint32_t surfaceID) {
    std::unique_lock lock(mutex_);
    surfaces_.erase(surfaceID);
}

}  // namespace gl
