#pragma once
// An entry of the video-effect asset library: a single effect (found by a scan) or a saved
// chain (type 5) whose content is a chain snapshot {"chainName", "itemArray"}. One shared
// inspector shows at most one of them at a time; here inspecting is bookkeeping of which asset
// is shown and which tap the inspector's preview plays.

#include <mutex>
#include <string>

#include "app/assets/AssetRef.h"
#include "app/effects/factory/VidFXChainManager.h"

class AssetRefVidFXChain;

class AssetRefVidFXChainInspector : public Object {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kName = "Video FX & Chain Asset Inspector";

    // Shows the asset (replacing the shown one); nullptr or a deleted inspector: nothing.
    void inspectThisObject(const Ref<AssetRefVidFXChain>& asset);
    void uninspectThisObject(const Ref<AssetRefVidFXChain>& asset);
    void uninspectAll();
    Ref<AssetRefVidFXChain> firstInspectedObject() const;
    // The preview plays the tap of that name; ignored for an empty name or once deleted.
    void filePlayerShouldUseSourceNamed(const std::string& name);
    std::string previewSourceName() const;

protected:
    AssetRefVidFXChainInspector() = default;

private:
    mutable std::mutex lock_;
    Ref<AssetRefVidFXChain> inspected_;
    std::string previewSourceName_ = "Checkerboard";
};

class AssetRefVidFXChain : public AssetRef {
    friend struct ::ObjectFactory;

public:
    static constexpr int64_t kSavedChainType = VidFXAssetRef::kSavedChain;

    // A new saved chain (type 5).
    static Ref<AssetRefVidFXChain> create();
    static Ref<AssetRefVidFXChain> createWithType(int64_t type);

    // Ignored once deleted.
    void setName(const Name& name) override;
    // What the effect factory reads to make the asset's effects.
    VidFXAssetRef vidFXAssetRef() const;
    std::string description() const override;

    bool inspected() const { return inspected_.load(); }
    void setInspected(bool flag) { inspected_.store(flag); }

    // The shared inspector, made once.
    static Ref<AssetRefVidFXChainInspector> inspectorInstance();
    static void inspectThisObject(const Ref<AssetRefVidFXChain>& asset);
    static void uninspectThisObject(const Ref<AssetRefVidFXChain>& asset);
    static void uninspectAll();
    static Ref<AssetRefVidFXChain> firstInspectedObject();

    // Uninspects the asset when it is shown.
    void prepareToBeDeleted() override;

protected:
    explicit AssetRefVidFXChain(int64_t type) : AssetRef(type) {}

private:
    std::atomic<bool> inspected_{false};
};
