#pragma once
// Makes video effect chains and video effects: an effect from its snapshot (when a chain
// snapshot loads) and the effects an asset of the library stands for (drops, asset menus).
// Snapshots come from project files, presets and pasteboards, so the class they name is looked
// up among the effect kinds (each effect class registers itself as a kind of "VidFXObject"
// with a VidFXKind); any other name gives nullptr and a log line. Effects are made at 80 x 60
// on the buffer pool's context and resize to their frames.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/effects/core/VidFXAssetRef.h"
#include "app/effects/core/VidFXChain.h"
#include "app/effects/core/VidFXObject.h"
#include "app/foundation/chains/ObjectChainManager.h"
#include "platform/foundation/Hook.h"

inline constexpr const char* kVidFXDragType = "com.Tallok.VidFXDragType";

class VidFXChainManager : public ObjectChainManager {
    friend struct ::ObjectFactory;

public:
    static Ref<VidFXChainManager> mainManager();

    Ref<ObjectChain> createChain() override;
    Ref<VidFXChain> createVidFXChain();
    // nullptr for a null snapshot, no "className", a class that is no effect kind or an effect
    // that cannot be made (logged).
    Ref<ObjectChainObject> allocObjectFromSnap(const Value& snap) override;
    Ref<VidFXObject> allocEffectFromSnap(const Value& snap);
    std::string elementClassName() const override { return "VidFXObject"; }
    // The asset's effects in order (possibly none); nullopt for no asset.
    std::optional<std::vector<Ref<VidFXObject>>> createObjectArrayFromAssetRef(const VidFXAssetRef* asset);

    // The built-in effect classes made by name (asset type 10 and snapshots), in rank order.
    static std::vector<std::string> builtInEffectClassNames();
    // The context and size effects are made with.
    static Ref<gl::Context> effectContext();
    static constexpr gfx::Size kEffectSize{80, 60};
    // Where the file of a hosted effect went when a snapshot's path names none: the asset
    // library's file of that asset type and file name (it installs this), or none.
    static Hook<std::optional<std::string>(int64_t type, const std::string& missingPath)> resourceLocator;

protected:
    VidFXChainManager();
};
