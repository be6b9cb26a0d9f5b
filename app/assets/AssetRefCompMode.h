#pragma once
// An entry of the composition-mode library: an image-filter compositing filter (type 1; its
// resource name is the filter's registered name), a composition scene (type 2; the scene's
// path) or a GLSL composition mode (type 11; name and resource name are the mode's file name,
// its key in GLSLCompModeResources()). The stored content (assetSnapDict) is the parameter
// panel's snapshot that layers load when they choose the mode.

#include <cstdint>

#include "app/assets/AssetRef.h"

class AssetRefCompMode : public AssetRef {
    friend struct ::ObjectFactory;

public:
    static constexpr int64_t kCoreImageType = 1;
    static constexpr int64_t kCompositionSceneType = 2;
    static constexpr int64_t kGLSLType = 11;

    static Ref<AssetRefCompMode> createWithType(int64_t type);
    // Same type, unique ID, name, flags, description, categories, resource name and content; a
    // copy is never missing. Callers that keep it give it a new unique ID.
    Ref<AssetRefCompMode> copy() const;
    // "<AssetRefCompMode:type:name>"
    std::string description() const override;

protected:
    explicit AssetRefCompMode(int64_t type) : AssetRef(type) {}
};
