#include "app/assets/AssetRefVidFXChain.h"

#include "app/assets/AssetRefTXTIMG.h"

void AssetRefVidFXChainInspector::inspectThisObject(const Ref<AssetRefVidFXChain>& asset) {
    if (!asset || objectDeleted()) return;
    Ref<AssetRefVidFXChain> previous;
    {
        std::lock_guard lock(lock_);
        if (inspected_ == asset) return;
        previous = std::exchange(inspected_, asset);
    }
    // The flags change outside the lock, as the inspector framework does.
    if (previous) previous->setInspected(false);
    asset->setInspected(true);
}

void AssetRefVidFXChainInspector::uninspectThisObject(const Ref<AssetRefVidFXChain>& asset) {
    if (!asset) return;
    {
        std::lock_guard lock(lock_);
        if (inspected_ != asset) return;
        inspected_.reset();
    }
    asset->setInspected(false);
}

void AssetRefVidFXChainInspector::uninspectAll() {
    Ref<AssetRefVidFXChain> previous;
    {
        std::lock_guard lock(lock_);
        previous = std::move(inspected_);
        inspected_.reset();
    }
    if (previous) previous->setInspected(false);
}

Ref<AssetRefVidFXChain> AssetRefVidFXChainInspector::firstInspectedObject() const {
    std::lock_guard lock(lock_);
    return inspected_;
}

void AssetRefVidFXChainInspector::filePlayerShouldUseSourceNamed(const std::string& name) {
    if (name.empty() || objectDeleted()) return;
    std::lock_guard lock(lock_);
    previewSourceName_ = name;
}

std::string AssetRefVidFXChainInspector::previewSourceName() const {
    std::lock_guard lock(lock_);
    return previewSourceName_;
}

Ref<AssetRefVidFXChain> AssetRefVidFXChain::create() { return createWithType(kSavedChainType); }

Ref<AssetRefVidFXChain> AssetRefVidFXChain::createWithType(int64_t type) {
    return makeObject<AssetRefVidFXChain>(type);
}

void AssetRefVidFXChain::setName(const Name& name) {
    if (objectDeleted()) return;
    AssetRef::setName(name);
}

VidFXAssetRef AssetRefVidFXChain::vidFXAssetRef() const {
    VidFXAssetRef ref;
    ref.type = type();
    ref.name = name().value_or("");
    ref.resourceName = resourceName().value_or("");
    ref.assetSnapDict = assetSnapDict();
    return ref;
}

std::string AssetRefVidFXChain::description() const { return "<AssetRefVidFXChain " + name().value_or("(null)") + ">"; }

Ref<AssetRefVidFXChainInspector> AssetRefVidFXChain::inspectorInstance() {
    // Never destroyed: the asset it shows would reach back for it during the exit.
    static const Ref<AssetRefVidFXChainInspector>* inspector =
        new Ref<AssetRefVidFXChainInspector>(makeObject<AssetRefVidFXChainInspector>());
    return *inspector;
}

void AssetRefVidFXChain::inspectThisObject(const Ref<AssetRefVidFXChain>& asset) {
    if (asset) AssetRefTXTIMG::uninspectAll();
    inspectorInstance()->inspectThisObject(asset);
}

void AssetRefVidFXChain::uninspectThisObject(const Ref<AssetRefVidFXChain>& asset) {
    inspectorInstance()->uninspectThisObject(asset);
}

void AssetRefVidFXChain::uninspectAll() { inspectorInstance()->uninspectAll(); }

Ref<AssetRefVidFXChain> AssetRefVidFXChain::firstInspectedObject() {
    return inspectorInstance()->firstInspectedObject();
}

void AssetRefVidFXChain::prepareToBeDeleted() {
    if (objectDeleted()) return;
    if (inspected()) uninspectAll();
    AssetRef::prepareToBeDeleted();
}
