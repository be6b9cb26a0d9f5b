#pragma once
// Makes video effect chains and video effects: an effect from its snapshot (when a chain
// snapshot loads) and the effects an asset of the library stands for (drops, asset menus).
// Snapshots come from project files, presets and pasteboards, so the class they name is looked
// up in a fixed table of the built-in effect classes; any other name gives nullptr and a log
// line. Effects are made at 80 x 60 on the buffer pool's context and resize to their frames.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/effects/core/VidFXChain.h"
#include "app/effects/core/VidFXObject.h"
#include "app/foundation/chains/ObjectChainManager.h"

inline constexpr const char* kVidFXDragType = "com.Tallok.VidFXDragType";
inline constexpr const char* kAssetRefDragType = "com.Tallok.ASSETREFDRAGTYPE";

// What the factory reads of an asset of the library.
struct VidFXAssetRef {
    enum Type : int64_t {
        kCoreImage = 1,
        kQuartzComposer = 2,
        kFFGL = 3,
        kSavedChain = 5,
        kBuiltIn = 10,
        kISF = 12,
        kVuo = 13,
    };
    int64_t type = 0;
    std::string name;
    std::string resourceName;
    Value assetSnapDict;

    // As it travels on pasteboards: {"type", "name", "resourceName", "assetSnapDict"}.
    Value toValue() const;
    // nullopt unless the value is such a dictionary with an integer type.
    static std::optional<VidFXAssetRef> fromValue(const Value& value);
};

class VidFXChainManager : public ObjectChainManager {
    friend struct ::ObjectFactory;

public:
    static Ref<VidFXChainManager> mainManager();

    Ref<ObjectChain> createChain() override;
    Ref<VidFXChain> createVidFXChain();
    // nullptr for a null snapshot, no "className", a class outside the table or an effect that
    // cannot be made (logged).
    Ref<ObjectChainObject> allocObjectFromSnap(const Value& snap) override;
    Ref<VidFXObject> allocEffectFromSnap(const Value& snap);
    std::string elementClassName() const override { return "VidFXObject"; }
    // The asset's effects in order (possibly none); nullopt for no asset.
    std::optional<std::vector<Ref<VidFXObject>>> createObjectArrayFromAssetRef(const VidFXAssetRef* asset);

    // The built-in effect classes made by name (asset type 10 and snapshots).
    static std::vector<std::string> builtInEffectClassNames();
    // The context and size effects are made with.
    static Ref<gl::Context> effectContext();
    static constexpr gfx::Size kEffectSize{80, 60};

protected:
    VidFXChainManager();
};
