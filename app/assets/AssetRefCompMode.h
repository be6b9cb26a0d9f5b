#pragma once
// An entry of the composition-mode library: an image-filter compositing filter (type 1; its
// resource name is the filter's registered name), a composition scene (type 2; the scene's
// path) or a GLSL composition mode (type 11; name and resource name are the mode's file name,
// its key in GLSLCompModeResources()). The stored content (assetSnapDict) is the parameter
// panel's snapshot that layers load when they choose the mode. One shared inspector
// ("Composition Mode Asset Inspector", made above this floor) shows at most one of them.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "app/assets/AssetRef.h"
#include "app/foundation/inspectors/InspectorObject.h"
#include "platform/foundation/Hook.h"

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

    // The one inspector, made on first use (nullptr until installed, and without a window
    // system).
    static Hook<Ref<InspectorObject>()> inspectorMaker;
    static Ref<InspectorObject> inspectorInstance();
    // Inspecting an asset first empties the other asset kinds' inspectors.
    static void inspectThisObject(const Ref<AssetRefCompMode>& asset);
    static void uninspectThisObject(const Ref<AssetRefCompMode>& asset);
    static void uninspectAll();
    static Ref<AssetRefCompMode> firstInspectedObject();

    bool inspected() const { return inspected_.load(); }
    // Called by the inspector as the asset comes and goes: joins or leaves the shared preview;
    // nothing when the value does not change.
    void setInspected(bool flag);
    // Uninspects the asset when it is shown.
    void prepareToBeDeleted() override;

protected:
    explicit AssetRefCompMode(int64_t type) : AssetRef(type) {}

private:
    std::recursive_mutex inspectLock_;
    std::atomic<bool> inspected_{false};
};
