#pragma once
// An entry of the video-effect asset library: a single effect (found by a scan) or a saved
// chain (type 5) whose content is a chain snapshot {"chainName", "itemArray"}. One shared
// inspector shows at most one of them at a time and keeps which tap its preview plays. With a
// window system an inspected asset owns a temporary chain made from its content, shown in the
// chain inspector and in "Video FX & Chain Asset Inspector"; leaving inspection stores the
// chain's snapshot as the content. The chain is made, passed through and torn down under one
// lock, so the preview never runs through a chain being torn down.

#include <mutex>
#include <string>

#include "app/assets/AssetRef.h"
#include "app/effects/core/VidFXChain.h"
#include "app/effects/factory/VidFXChainManager.h"
#include "kits/glkit/KXFrame.h"

class AssetRefVidFXChain;

class AssetRefVidFXChainInspector : public Object {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kName = "Video FX & Chain Asset Inspector";
    static constexpr const char* kDefaultPreviewSource = "Checkerboard";

    // Shows the asset (replacing the shown one); nullptr or a deleted inspector: nothing.
    void inspectThisObject(const Ref<AssetRefVidFXChain>& asset);
    void uninspectThisObject(const Ref<AssetRefVidFXChain>& asset);
    void uninspectAll();
    Ref<AssetRefVidFXChain> firstInspectedObject() const;
    // The preview plays the source of that title; ignored for an empty name or once deleted.
    void filePlayerShouldUseSourceNamed(const std::string& name);
    std::string previewSourceName() const;

protected:
    AssetRefVidFXChainInspector() = default;

private:
    mutable std::mutex lock_;
    Ref<AssetRefVidFXChain> inspected_;
    std::string previewSourceName_ = kDefaultPreviewSource;
};

class AssetRefVidFXChain : public AssetRef, public VidFXAssetProtocol {
    friend struct ::ObjectFactory;

public:
    static constexpr int64_t kSavedChainType = VidFXAssetRef::kSavedChain;

    // A new saved chain (type 5).
    static Ref<AssetRefVidFXChain> create();
    static Ref<AssetRefVidFXChain> createWithType(int64_t type);

    // Ignored once deleted.
    void setName(const Name& name) override;
    // What the effect factory reads to make the asset's effects.
    VidFXAssetRef vidFXAssetRef() const override;
    std::string description() const override;

    bool inspected() const { return inspected_.load(); }
    // Opens the temporary chain (true) or stores its snapshot and tears it down (false); the
    // chain only with a window system. Nothing when the flag does not change.
    void setInspected(bool flag);
    Ref<VidFXChain> tmpVidFXChain() const;
    // Passes the frame through the temporary chain under its lock; false without one.
    bool passFrameThruTmpChain(KXFrame& frame);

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
    mutable std::recursive_mutex inspectLock_;  // the temporary chain's life and passes
    Ref<VidFXChain> tmpChain_;
    std::atomic<bool> inspected_{false};
};
