#pragma once
// Surface IDs to surfaces, readable from any thread. IDs are unique among the live surfaces of
// the process and never 0; the registry holds surfaces weakly.

#include <cstdint>
#include <shared_mutex>
#include <unordered_map>

#include "platform/foundation/Object.h"

namespace gl {

class Surface;

class SurfaceRegistry : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<SurfaceRegistry> shared();

    // The live surface with this ID, or nullptr (0, never used, or released).
    Ref<Surface> lookup(uint32_t surfaceID) const;
    size_t count() const;

    // Gives the surface a fresh ID; Surface's factories call it.
    uint32_t add(const Ref<Surface>& surface);
    // Forgets an ID; Surface's teardown calls it.
    void remove(uint32_t surfaceID);

protected:
    SurfaceRegistry() = default;

private:
    mutable std::shared_mutex mutex_;
    std::unordered_map<uint32_t, WeakRef<Surface>> surfaces_;
    uint32_t lastID_ = 0;
};

}  // namespace gl
